// Section assembly and the CRC check.
#include "PsiSection.h"

#include "Crc32Mpeg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int ShortHeader = 3;
// The long form's five header bytes after section_length, and the CRC.
constexpr int LongOverhead = 5 + 4;

} // namespace

void PsiSectionAssembler::Push(int pid, const std::uint8_t* payload, int n, bool payloadStart,
                               PsiSectionSink& sink) {
    if (!payloadStart) {
        // Without a start in the packet, what follows a completed section is stuffing.
        if (length > 0)
            Append(pid, payload, n, sink);
        return;
    }
    if (n < 1)
        return;
    const int pointer = payload[0];
    if (1 + pointer > n) {
        ++malformed;
        length = 0;
        return;
    }
    // The pointer field skips the end of the section under way.
    if (length > 0)
        Append(pid, payload + 1, pointer, sink);
    if (length > 0) {
        ++malformed;
        length = 0;
    }
    int at = 1 + pointer;
    // 0xFF where a table_id would be starts the stuffing to the packet's end.
    while (at < n && payload[at] != 0xFF) {
        at += Append(pid, payload + at, n - at, sink);
        if (length > 0)
            break;
    }
}

// Takes bytes of the section under way (a new one when none is); answers how many it took.
int PsiSectionAssembler::Append(int pid, const std::uint8_t* data, int n, PsiSectionSink& sink) {
    int taken = 0;
    if (length < ShortHeader) {
        const int take = std::min(ShortHeader - length, n);
        std::memcpy(section + length, data, take);
        length += take;
        taken = take;
        if (length < ShortHeader)
            return taken;
        total = ShortHeader + (((section[1] & 0x0F) << 8) | section[2]);
        if (total > MaxSection || total < ShortHeader + LongOverhead) {
            ++malformed;
            length = 0;
            // Nothing after a broken length can be placed: the rest of the packet goes.
            return n;
        }
    }
    const int take = std::min(total - length, n - taken);
    std::memcpy(section + length, data + taken, take);
    length += take;
    taken += take;
    if (length == total)
        Complete(pid, sink);
    return taken;
}

void PsiSectionAssembler::Complete(int pid, PsiSectionSink& sink) {
    length = 0;
    // section_syntax_indicator: the short form carries no CRC and no table read here.
    if ((section[1] & 0x80) == 0) {
        ++malformed;
        return;
    }
    if (Crc32Mpeg(section, total) != 0) {
        ++crcErrors;
        return;
    }
    PsiSection s;
    s.tableId = section[0];
    s.tableIdExtension = (section[3] << 8) | section[4];
    s.version = (section[5] >> 1) & 0x1F;
    s.currentNext = (section[5] & 0x01) != 0;
    s.sectionNumber = section[6];
    s.lastSectionNumber = section[7];
    s.body = section + 8;
    s.bodyLength = total - 8 - 4;
    sink.OnSection(pid, s);
}
