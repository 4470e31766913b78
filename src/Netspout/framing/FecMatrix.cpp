// Rebuilding lost media packets from the rows and columns of Pro-MPEG FEC.
#include "FecMatrix.h"

#include <cstring>
#include <new>

namespace {

constexpr int FixedHeader = 12;

std::uint32_t ReadBig32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void WriteBig16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

void WriteBig32(std::uint8_t* p, std::uint32_t value) {
    WriteBig16(p, static_cast<std::uint16_t>(value >> 16));
    WriteBig16(p + 2, static_cast<std::uint16_t>(value));
}

std::uint16_t MemberOf(const FecPacket& fec, int k) {
    return static_cast<std::uint16_t>(fec.snBase + k * fec.offset);
}

bool Covers(const FecPacket& fec, std::uint16_t sequence) {
    const int distance = static_cast<std::uint16_t>(sequence - fec.snBase);
    return distance % fec.offset == 0 && distance / fec.offset < fec.count;
}

} // namespace

FecMatrix::FecMatrix()
    : mediaBytes(new (std::nothrow) std::uint8_t[MediaCells * MaxPacket]),
      fecBytes(new (std::nothrow) std::uint8_t[2 * FecCells * MaxPacket]),
      rebuilt(new (std::nothrow) std::uint16_t[MediaCells]),
      strayBytes(new (std::nothrow) std::uint8_t[MaxPacket]) {}

void FecMatrix::Reset() {
    ClearMedia();
    started = false;
    strayed = false;
    payloadType = -1;
    for (Waits& w : waits)
        w = {};
    rebuiltCount = 0;
}

void FecMatrix::ClearMedia() {
    for (Cell& cell : cells)
        cell = {};
    for (auto& line : waiting)
        for (WaitingFec& fec : line)
            fec.used = false;
}

std::uint8_t* FecMatrix::CellBytes(std::uint16_t sequence) const {
    return mediaBytes.get() + (sequence % MediaCells) * MaxPacket;
}

bool FecMatrix::Has(std::uint16_t sequence) const {
    const Cell& cell = cells[sequence % MediaCells];
    return cell.present && cell.sequence == sequence;
}

bool FecMatrix::InWindow(std::uint16_t sequence) const {
    return started && (static_cast<std::uint16_t>(highest - sequence) <= WindowBehind ||
                       static_cast<std::uint16_t>(sequence - highest) <= WindowAhead);
}

bool FecMatrix::SetInWindow(const FecPacket& fec) const {
    return InWindow(MemberOf(fec, 0)) && InWindow(MemberOf(fec, fec.count - 1));
}

const std::uint8_t* FecMatrix::RebuiltData(int i) const {
    return CellBytes(rebuilt[i]);
}

int FecMatrix::RebuiltLength(int i) const {
    return cells[rebuilt[i] % MediaCells].length;
}

std::uint32_t FecMatrix::WaitMs(FecLine line) const {
    const Waits& w = waits[Index(line)];
    std::uint32_t longest = 0;
    for (int i = 0; i < w.count; ++i)
        if (w.ms[i] > longest)
            longest = w.ms[i];
    return longest;
}

void FecMatrix::KeepMedia(const Datagram& media, std::uint32_t now) {
    rebuiltCount = 0;
    const RtpHeader& rtp = media.rtp;
    if (!media.IsRtpMedia() || media.length <= FixedHeader || media.length > MaxPacket)
        return;
    if (started && (rtp.ssrc != ssrc || rtp.payloadType != payloadType))
        Reset();
    if (!started) {
        started = true;
        highest = rtp.sequence;
        ssrc = rtp.ssrc;
        payloadType = rtp.payloadType;
    }
    const std::uint16_t ahead = static_cast<std::uint16_t>(rtp.sequence - highest);
    const bool provesRestart = strayed && rtp.sequence == strayNext;
    strayed = false;
    if (ahead != 0 && ahead < 0x8000) {
        // A jump past the window leaves nothing of the old numbering worth keeping.
        if (ahead > WindowBehind)
            ClearMedia();
        highest = rtp.sequence;
    } else if (!InWindow(rtp.sequence)) {
        // Far behind: a stray, or the sender numbering afresh, which the next packet shows.
        if (!provesRestart) {
            strayed = true;
            strayNext = static_cast<std::uint16_t>(rtp.sequence + 1);
            std::memcpy(strayBytes.get(), media.data, media.length);
            stray = {true, false, rtp.sequence, media.length, now};
            return;
        }
        ClearMedia();
        highest = rtp.sequence;
        // The new numbering's first packet, kept aside until this one proved it.
        std::memcpy(CellBytes(stray.sequence), strayBytes.get(), stray.length);
        CellOf(stray.sequence) = stray;
    }
    if (Has(rtp.sequence))
        return;
    std::memcpy(CellBytes(rtp.sequence), media.data, media.length);
    CellOf(rtp.sequence) = {true, false, rtp.sequence, media.length, now};
    // A late packet may leave one missing in a line whose FEC packet waits.
    pendingCount = 0;
    RetryAround(rtp.sequence, now);
}

void FecMatrix::TakeFec(const std::uint8_t* data, int n, FecLine line, std::uint32_t now) {
    rebuiltCount = 0;
    FecPacket fec;
    if (!ReadFecPacket(data, n, &fec) || fec.line != line || !SetInWindow(fec) ||
        fec.payloadLength > MaxPacket - FixedHeader)
        return;
    NoteWait(fec, now);
    pendingCount = 0;
    if (!RepairFrom(fec, now))
        Keep(fec, line, now);
}

void FecMatrix::NoteWait(const FecPacket& fec, std::uint32_t now) {
    bool any = false;
    std::uint32_t longest = 0;
    for (int k = 0; k < fec.count; ++k) {
        const std::uint16_t sequence = MemberOf(fec, k);
        const Cell& cell = cells[sequence % MediaCells];
        if (!Has(sequence) || cell.rebuilt)
            continue;
        const std::uint32_t wait = now - cell.arrival;
        if (!any || wait > longest)
            longest = wait;
        any = true;
    }
    if (!any)
        return;
    Waits& w = waits[Index(fec.line)];
    w.ms[w.next] = longest;
    w.next = (w.next + 1) % FecCells;
    if (w.count < FecCells)
        ++w.count;
}

long FecMatrix::MissingOf(const FecPacket& fec) const {
    long missing = -1;
    for (int k = 0; k < fec.count; ++k) {
        const std::uint16_t sequence = MemberOf(fec, k);
        if (Has(sequence))
            continue;
        if (missing >= 0)
            return -2;
        missing = sequence;
    }
    return missing;
}

bool FecMatrix::RepairFrom(const FecPacket& fec, std::uint32_t now) {
    const long missing = MissingOf(fec);
    if (missing == -2)
        return false;
    if (missing >= 0 && Rebuild(fec, static_cast<std::uint16_t>(missing), now)) {
        RetryAround(static_cast<std::uint16_t>(missing), now);
    }
    return true;
}

void FecMatrix::RetryAround(std::uint16_t sequence, std::uint32_t now) {
    pending[pendingCount++] = sequence;
    // Each rebuild fills a cell that no later one fills again, so the work is bounded by the
    // cells; a rebuilt packet's lines are tried in turn.
    while (pendingCount > 0) {
        const std::uint16_t around = pending[--pendingCount];
        for (auto& line : waiting) {
            for (WaitingFec& w : line) {
                if (!w.used || !Covers(w.packet, around))
                    continue;
                if (!SetInWindow(w.packet)) {
                    w.used = false;
                    continue;
                }
                const long missing = MissingOf(w.packet);
                if (missing == -2)
                    continue;
                w.used = false;
                if (missing >= 0 && Rebuild(w.packet, static_cast<std::uint16_t>(missing), now) &&
                    pendingCount < MediaCells)
                    pending[pendingCount++] = static_cast<std::uint16_t>(missing);
            }
        }
    }
}

bool FecMatrix::Rebuild(const FecPacket& fec, std::uint16_t missing, std::uint32_t now) {
    if (!InWindow(missing))
        return false;
    std::uint8_t bits = fec.headerBitsRecovery;
    bool marker = fec.markerRecovery;
    std::uint8_t type = fec.payloadTypeRecovery;
    std::uint32_t timestamp = fec.timestampRecovery;
    std::uint16_t length = fec.lengthRecovery;
    std::uint8_t* out = CellBytes(missing);
    Cell& target = CellOf(missing);
    // Whatever the cell held is of a number outside the window.
    target.present = false;
    std::memcpy(out + FixedHeader, fec.payload, fec.payloadLength);
    for (int k = 0; k < fec.count; ++k) {
        const std::uint16_t sequence = MemberOf(fec, k);
        if (sequence == missing)
            continue;
        const std::uint8_t* in = CellBytes(sequence);
        const int inLength = CellOf(sequence).length - FixedHeader;
        // A packet longer than the parity is not one of this line's.
        if (inLength > fec.payloadLength)
            return false;
        bits ^= in[0] & 0x3F;
        marker ^= (in[1] & 0x80) != 0;
        type ^= in[1] & 0x7F;
        timestamp ^= ReadBig32(in + 4);
        length ^= static_cast<std::uint16_t>(inLength);
        for (int i = 0; i < inLength; ++i)
            out[FixedHeader + i] ^= in[FixedHeader + i];
    }
    if (length == 0 || length > fec.payloadLength || type != payloadType)
        return false;
    out[0] = static_cast<std::uint8_t>(0x80 | bits);
    out[1] = static_cast<std::uint8_t>((marker ? 0x80 : 0) | type);
    WriteBig16(out + 2, missing);
    WriteBig32(out + 4, timestamp);
    WriteBig32(out + 8, ssrc);
    const int total = FixedHeader + length;
    // What the XOR gave must read as a packet of the stream, its own header's lengths inside.
    const Datagram check = ReadDatagram(out, total);
    if (!check.IsRtpMedia() || check.rtp.payloadType != payloadType)
        return false;
    target = {true, true, missing, total, now};
    rebuilt[rebuiltCount++] = missing;
    return true;
}

void FecMatrix::Keep(const FecPacket& fec, FecLine line, std::uint32_t now) {
    WaitingFec* slot = nullptr;
    for (int i = 0; i < FecCells; ++i) {
        WaitingFec& w = waiting[Index(line)][i];
        if (w.used && w.packet.snBase == fec.snBase && w.packet.offset == fec.offset)
            return;
        // A free cell, else the one that waited longest.
        if (!slot || (slot->used && (!w.used || now - w.arrival > now - slot->arrival)))
            slot = &w;
    }
    const int index = static_cast<int>(slot - waiting[Index(line)]);
    std::uint8_t* payload = fecBytes.get() + (Index(line) * FecCells + index) * MaxPacket;
    std::memcpy(payload, fec.payload, fec.payloadLength);
    slot->used = true;
    slot->packet = fec;
    slot->packet.payload = payload;
    slot->arrival = now;
}
