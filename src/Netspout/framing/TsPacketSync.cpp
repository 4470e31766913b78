// Packet alignment across datagrams.
#include "TsPacketSync.h"

#include <algorithm>
#include <cstring>

// Cuts a byte stream that arrives in datagrams into packets of TsPacketSize. Push copies each
// datagram piecewise into carry and runs Drain after each piece. Drain asks FindLock for an
// alignment while unlocked, then hands packets to the sink and keeps the unused tail for the next
// call.
void TsPacketSync::Reset() {
    carryLength = 0;
    locked = false;
    syncLosses = 0;
}

void TsPacketSync::Push(const std::uint8_t* data, int n, TsPacketSink& sink) {
    int at = 0;
    while (at < n) {
        const int take = std::min(Capacity - carryLength, n - at);
        std::memcpy(carry + carryLength, data + at, take);
        carryLength += take;
        at += take;
        Drain(at == n, sink);
    }
}

// The first position from `from` on whose sync byte the next ones confirm; where the search
// stopped for want of bytes as -(that position) - 1.
int TsPacketSync::FindLock(int from) const {
    constexpr int span = (ConfirmPackets - 1) * TsPacketSize;
    int p = from;
    for (; p + span < carryLength; ++p) {
        int k = 0;
        while (k < ConfirmPackets && carry[p + k * TsPacketSize] == TsSyncByte)
            ++k;
        if (k == ConfirmPackets)
            return p;
    }
    // With 600 bytes and no match, p stops at 600 - 564 = 36 and the answer is -37; the extra 1
    // keeps a stop at 0 distinct from a find at 0.
    return -p - 1;
}

void TsPacketSync::Drain(bool datagramEnd, TsPacketSink& sink) {
    int from = 0;
    for (;;) {
        if (!locked) {
            const int found = FindLock(from);
            if (found < 0) {
                from = -found - 1;
                break;
            }
            from = found;
            locked = true;
        }
        if (from == carryLength)
            break;
        if (carry[from] != TsSyncByte ||
            (from + TsPacketSize < carryLength && carry[from + TsPacketSize] != TsSyncByte)) {
            locked = false;
            ++syncLosses;
            ++from;
            continue;
        }
        if (from + TsPacketSize > carryLength ||
            (from + TsPacketSize == carryLength && !datagramEnd))
            break;
        sink.OnTsPacket(carry + from);
        from += TsPacketSize;
    }
    // At most 564 bytes remain while unlocked and 188 while locked, so Push always finds room in
    // the 940 bytes of carry.
    std::memmove(carry, carry + from, carryLength - from);
    carryLength -= from;
}
