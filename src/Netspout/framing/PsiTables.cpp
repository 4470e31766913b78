// PAT, PMT and SDT bodies.
#include "PsiTables.h"

namespace {

constexpr int ServiceDescriptorTag = 0x48;

int Word12(const std::uint8_t* p) {
    return ((p[0] & 0x0F) << 8) | p[1];
}

int Word13(const std::uint8_t* p) {
    return ((p[0] & 0x1F) << 8) | p[1];
}

void AddOther(PmtAudio* audio, TsAudioKind kind) {
    if (kind == TsAudioKind::None || kind == TsAudioKind::Mpeg)
        return;
    for (int i = 0; i < audio->otherCount; ++i)
        if (audio->others[i] == kind)
            return;
    if (audio->otherCount < static_cast<int>(sizeof audio->others / sizeof audio->others[0]))
        audio->others[audio->otherCount++] = kind;
}

// Appends count bytes when they fit with the NUL behind them; false when they do not.
bool Put(const std::uint8_t* bytes, int count, char* out, int size, int* at) {
    if (*at + count >= size)
        return false;
    for (int i = 0; i < count; ++i)
        out[(*at)++] = static_cast<char>(bytes[i]);
    return true;
}

// One code point below 0x100 as UTF-8.
bool PutLatin1(unsigned code, char* out, int size, int* at) {
    const std::uint8_t two[2] = {static_cast<std::uint8_t>(0xC0 | (code >> 6)),
                                 static_cast<std::uint8_t>(0x80 | (code & 0x3F))};
    const std::uint8_t one = static_cast<std::uint8_t>(code);
    return code < 0x80 ? Put(&one, 1, out, size, at) : Put(two, 2, out, size, at);
}

// Length of the UTF-8 sequence that starts at text[i], 0 when it is not a whole, valid one.
int Utf8Sequence(const std::uint8_t* text, int i, int n) {
    const unsigned lead = text[i];
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                       : lead >= 0xE0                ? 3
                       : lead >= 0xC2                ? 2
                                                     : 0;
    if (length == 0 || i + length > n)
        return 0;
    for (int k = 1; k < length; ++k)
        if ((text[i + k] & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

int ReadPatPrograms(const PsiSection& section, PatProgram* programs, int max) {
    if (section.tableId != PatTableId)
        return 0;
    int count = 0;
    for (int at = 0; at + 4 <= section.bodyLength && count < max; at += 4) {
        const std::uint8_t* entry = section.body + at;
        const int number = (entry[0] << 8) | entry[1];
        if (number == 0)
            continue;
        programs[count++] = {number, Word13(entry + 2)};
    }
    return count;
}

bool ReadPmtAudio(const PsiSection& section, PmtAudio* audio) {
    if (section.tableId != PmtTableId || section.bodyLength < 4)
        return false;
    const std::uint8_t* body = section.body;
    const int end = section.bodyLength;
    int at = 4 + Word12(body + 2); // PCR_PID, program_info_length and its descriptors
    if (at > end)
        return false;
    PmtAudio found = {};
    found.mpegPid = -1;
    while (at + 5 <= end) {
        const int streamType = body[at];
        const int pid = Word13(body + at + 1);
        const int infoLength = Word12(body + at + 3);
        if (at + 5 + infoLength > end)
            return false;
        const TsAudioKind kind = ClassifyStream(streamType, body + at + 5, infoLength);
        if (kind == TsAudioKind::Mpeg && found.mpegPid < 0) {
            found.mpegPid = pid;
            found.mpegStreamType = streamType;
        }
        AddOther(&found, kind);
        at += 5 + infoLength;
    }
    *audio = found;
    return true;
}

void ReadSdtNames(const PsiSection& section, ServiceNameSink& sink) {
    if (section.tableId != SdtActualTableId)
        return;
    const std::uint8_t* body = section.body;
    const int end = section.bodyLength;
    // original_network_id and a reserved byte, then the services.
    for (int at = 3; at + 5 <= end;) {
        const int serviceId = (body[at] << 8) | body[at + 1];
        const int loopLength = Word12(body + at + 3);
        const int loopEnd = at + 5 + loopLength;
        if (loopEnd > end)
            return;
        for (int d = at + 5; d + 2 <= loopEnd && d + 2 + body[d + 1] <= loopEnd;
             d += 2 + body[d + 1]) {
            if (body[d] != ServiceDescriptorTag)
                continue;
            // service_type, then the provider's and the service's names with their lengths.
            const std::uint8_t* descriptor = body + d + 2;
            const int length = body[d + 1];
            if (length < 2)
                continue;
            const int providerLength = descriptor[1];
            if (2 + providerLength + 1 > length)
                continue;
            const int nameLength = descriptor[2 + providerLength];
            if (3 + providerLength + nameLength > length)
                continue;
            char name[96];
            DvbTextToUtf8(descriptor + 3 + providerLength, nameLength, name, sizeof name);
            sink.OnServiceName(serviceId, name);
        }
        at = loopEnd;
    }
}

void DvbTextToUtf8(const std::uint8_t* text, int n, char* out, int size) {
    if (size <= 0)
        return;
    int i = 0;
    bool latin1 = false;
    bool utf8 = false;
    if (n > 0 && text[0] < 0x20) {
        if (text[0] == 0x15) {
            utf8 = true;
            i = 1;
        } else if (text[0] == 0x10) {
            // Three bytes: 0x10 and the ISO/IEC 8859 part number.
            latin1 = n >= 3 && text[1] == 0x00 && text[2] == 0x01;
            i = 3;
        } else if (text[0] == 0x1F) {
            i = 2;
        } else {
            i = 1;
        }
    }
    int at = 0;
    // A name too long for out ends at the last whole character that fits.
    bool fits = true;
    while (i < n && fits) {
        const unsigned c = text[i];
        if (utf8 && c >= 0x80) {
            const int length = Utf8Sequence(text, i, n);
            fits =
                length > 0 ? Put(text + i, length, out, size, &at) : PutLatin1('?', out, size, &at);
            i += length > 0 ? length : 1;
            continue;
        }
        // The control codes (emphasis, line breaks) are left out.
        if (c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0))
            fits = PutLatin1(c < 0x80 || latin1 ? c : '?', out, size, &at);
        ++i;
    }
    out[at] = '\0';
}
