// RTP header parsing.
#include "RtpHeader.h"

#include "ByteReader.h"

bool ParseRtpHeader(const std::uint8_t* data, int n, RtpHeader* header) {
    ByteReader reader(data, n);
    std::uint8_t flags = 0;
    std::uint8_t markerAndType = 0;
    RtpHeader h;
    if (!reader.Get8(&flags) || (flags >> 6) != 2 || !reader.Get8(&markerAndType) ||
        !reader.Get16(&h.sequence) || !reader.Get32(&h.timestamp) || !reader.Get32(&h.ssrc) ||
        !reader.Skip(4 * (flags & 0x0F))) // the CSRC list
        return false;
    if (flags & 0x10) {
        // The extension: a profile word, its length in 32-bit words, then those words.
        std::uint16_t words = 0;
        if (!reader.Skip(2) || !reader.Get16(&words) || !reader.Skip(4 * words))
            return false;
    }
    int end = n;
    if (flags & 0x20) {
        // The last byte counts the padding, itself included.
        const int padding = data[n - 1];
        if (padding == 0 || padding > reader.Left())
            return false;
        end -= padding;
    }
    h.payloadType = markerAndType & 0x7F;
    h.marker = (markerAndType & 0x80) != 0;
    h.payloadOffset = reader.Position();
    h.payloadLength = end - reader.Position();
    *header = h;
    return true;
}
