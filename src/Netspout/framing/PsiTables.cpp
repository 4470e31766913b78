// PAT, PMT and SDT bodies.
#include "PsiTables.h"

#include "ByteReader.h"

namespace {

constexpr int ServiceDescriptorTag = 0x48;

// A 16-bit field whose top bits are reserved: the low bits of width, or false at the end.
bool GetLow(ByteReader& r, int bits, int* value) {
    std::uint16_t word = 0;
    if (!r.Get16(&word))
        return false;
    *value = word & ((1 << bits) - 1);
    return true;
}

void AddOther(PmtAudio* audio, TsAudioKind kind) {
    if (kind == TsAudioKind::None || IsPlayedAudio(kind))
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
    ByteReader r(section.body, section.bodyLength);
    std::uint16_t number = 0;
    int pid = 0;
    while (count < max && r.Left() >= 4 && r.Get16(&number) && GetLow(r, 13, &pid))
        if (number != 0)
            programs[count++] = {number, pid};
    return count;
}

bool ReadPmtAudio(const PsiSection& section, PmtAudio* audio) {
    if (section.tableId != PmtTableId)
        return false;
    ByteReader r(section.body, section.bodyLength);
    // PCR_PID, program_info_length and its descriptors.
    int infoLength = 0;
    if (!r.Skip(2) || !GetLow(r, 12, &infoLength) || !r.Skip(infoLength))
        return false;
    PmtAudio found = {};
    found.playedPid = -1;
    while (r.Left() >= 5) {
        std::uint8_t streamType = 0;
        int pid = 0;
        r.Get8(&streamType);
        GetLow(r, 13, &pid);
        GetLow(r, 12, &infoLength);
        const std::uint8_t* descriptors = r.Here();
        if (!r.Skip(infoLength))
            return false;
        const TsAudioKind kind = ClassifyStream(streamType, descriptors, infoLength);
        // MPEG audio before AAC: a program that has both goes on playing what it played
        // before AAC was played at all.
        const bool better = found.playedPid < 0 ||
                            (kind == TsAudioKind::Mpeg && found.playedKind != TsAudioKind::Mpeg);
        if (IsPlayedAudio(kind) && better) {
            found.playedPid = pid;
            found.playedStreamType = streamType;
            found.playedKind = kind;
        }
        AddOther(&found, kind);
    }
    *audio = found;
    return true;
}

namespace {

// A service descriptor's body: service_type, then the provider's and the service's names
// with their lengths. False when the lengths do not fit.
bool ReadServiceName(const std::uint8_t* descriptor, int length, char* name, int size) {
    ByteReader r(descriptor, length);
    std::uint8_t providerLength = 0;
    std::uint8_t nameLength = 0;
    if (!r.Skip(1) || !r.Get8(&providerLength) || !r.Skip(providerLength) || !r.Get8(&nameLength) ||
        nameLength > r.Left())
        return false;
    DvbTextToUtf8(r.Here(), nameLength, name, size);
    return true;
}

} // namespace

void ReadSdtNames(const PsiSection& section, ServiceNameSink& sink) {
    if (section.tableId != SdtActualTableId)
        return;
    ByteReader r(section.body, section.bodyLength);
    // original_network_id and a reserved byte, then the services.
    if (!r.Skip(3))
        return;
    while (r.Left() >= 5) {
        std::uint16_t serviceId = 0;
        int loopLength = 0;
        r.Get16(&serviceId);
        r.Skip(1); // the EIT flags
        GetLow(r, 12, &loopLength);
        ByteReader loop(r.Here(), loopLength);
        if (!r.Skip(loopLength))
            return;
        std::uint8_t tag = 0;
        std::uint8_t length = 0;
        while (loop.Get8(&tag) && loop.Get8(&length) && length <= loop.Left()) {
            const std::uint8_t* descriptor = loop.Here();
            loop.Skip(length);
            char name[96];
            if (tag == ServiceDescriptorTag &&
                ReadServiceName(descriptor, length, name, sizeof name))
                sink.OnServiceName(serviceId, name);
        }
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
