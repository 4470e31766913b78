// RTP header parsing.
#include "RtpHeader.h"

namespace {

constexpr int FixedHeaderSize = 12;

int Word16(const std::uint8_t* p) {
    return (p[0] << 8) | p[1];
}

std::uint32_t Word32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

} // namespace

bool ParseRtpHeader(const std::uint8_t* data, int n, RtpHeader* header) {
    if (n < FixedHeaderSize || (data[0] >> 6) != 2)
        return false;
    int at = FixedHeaderSize + 4 * (data[0] & 0x0F);
    if (data[0] & 0x10) {
        if (at + 4 > n)
            return false;
        at += 4 + 4 * Word16(data + at + 2);
    }
    if (at > n)
        return false;
    int end = n;
    if (data[0] & 0x20) {
        // The last byte counts the padding, itself included.
        const int padding = data[n - 1];
        if (padding == 0 || padding > end - at)
            return false;
        end -= padding;
    }
    RtpHeader h;
    h.payloadType = data[1] & 0x7F;
    h.marker = (data[1] & 0x80) != 0;
    h.sequence = static_cast<std::uint16_t>(Word16(data + 2));
    h.timestamp = Word32(data + 4);
    h.ssrc = Word32(data + 8);
    h.payloadOffset = at;
    h.payloadLength = end - at;
    *header = h;
    return true;
}
