// Transport packet headers and continuity counters.
#include "TsPacket.h"

bool ParseTsPacket(const std::uint8_t* packet, TsPacket* out) {
    if (packet[0] != TsSyncByte)
        return false;
    const int control = (packet[3] >> 4) & 0x03;
    if (control == 0)
        return false;
    TsPacket p = {};
    p.transportError = (packet[1] & 0x80) != 0;
    p.payloadStart = (packet[1] & 0x40) != 0;
    p.pid = ((packet[1] & 0x1F) << 8) | packet[2];
    p.scrambled = (packet[3] & 0xC0) != 0;
    p.continuity = packet[3] & 0x0F;
    p.hasPayload = (control & 0x01) != 0;
    int at = 4;
    if (control & 0x02) {
        const int length = packet[4];
        // With a payload the field leaves room for at least one byte of it.
        if (length > (p.hasPayload ? 182 : 183))
            return false;
        p.discontinuity = length > 0 && (packet[5] & 0x80) != 0;
        at = 5 + length;
    }
    p.payload = packet + at;
    p.payloadLength = p.hasPayload ? TsPacketSize - at : 0;
    *out = p;
    return true;
}

bool IsWholeTsPackets(const std::uint8_t* data, int n) {
    if (n < TsPacketSize || n % TsPacketSize != 0)
        return false;
    for (int at = 0; at < n; at += TsPacketSize)
        if (data[at] != TsSyncByte)
            return false;
    return true;
}

int ContinuityCheck::Next(const TsPacket& packet) {
    if (!packet.hasPayload)
        return 0;
    const int value = packet.continuity;
    if (!started || packet.discontinuity) {
        started = true;
        last = value;
        owed = 0;
        return 0;
    }
    if (value == last)
        return -1;
    if (owed & (1u << value)) {
        owed &= ~(1u << value);
        return -1;
    }
    const int missing = (value - last - 1) & 0x0F;
    // A longer jump may itself be a late packet's, from behind: what it skipped is not owed,
    // or the packets that follow in order would be dropped as late ones.
    if (missing <= MostOwed)
        for (int k = 1; k <= missing; ++k)
            owed |= 1u << ((last + k) & 0x0F);
    last = value;
    // The value after this one is expected next, no longer owed from before.
    owed &= ~(1u << ((last + 1) & 0x0F));
    return missing;
}
