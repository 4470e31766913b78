// RTP packets of MPEG audio and transport-stream datagrams, recognised by their shape.
#include "RtpFraming.h"

namespace {

constexpr int RtpHeaderSize = 12;
constexpr int AudioHeaderSize = 4;
constexpr BYTE MpegAudioPayloadType = 14;
constexpr int TransportPacketSize = 188;

int Word16(const BYTE* p) {
    return (p[0] << 8) | p[1];
}

} // namespace

bool ParseRtpMpeg(const BYTE* data, int n, RtpMpegPacket* packet) {
    if (n < RtpHeaderSize + AudioHeaderSize || (data[0] >> 6) != 2)
        return false;
    if ((data[1] & 0x7F) != MpegAudioPayloadType)
        return false;
    int at = RtpHeaderSize + 4 * (data[0] & 0x0F);
    if (data[0] & 0x10) {
        if (at + 4 > n)
            return false;
        at += 4 + 4 * Word16(data + at + 2);
    }
    int end = n;
    if (data[0] & 0x20) {
        // The last byte counts the padding, itself included.
        const int padding = data[n - 1];
        if (padding == 0 || padding > end - at)
            return false;
        end -= padding;
    }
    if (at + AudioHeaderSize > end || data[at] != 0 || data[at + 1] != 0)
        return false;
    packet->sequence = static_cast<WORD>(Word16(data + 2));
    packet->fragmentOffset = static_cast<WORD>(Word16(data + at + 2));
    packet->payloadOffset = at + AudioHeaderSize;
    packet->payloadLength = end - at - AudioHeaderSize;
    return true;
}

bool IsTransportStream(const BYTE* data, int n) {
    if (n < TransportPacketSize || n % TransportPacketSize != 0)
        return false;
    for (int at = 0; at < n; at += TransportPacketSize)
        if (data[at] != 0x47)
            return false;
    return true;
}
