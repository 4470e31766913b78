// RTP packets of MPEG audio and transport-stream datagrams, recognised by their shape.
#include "RtpFraming.h"

namespace {

constexpr int AudioHeaderSize = 4;
constexpr int TransportPacketSize = 188;

int Word16(const std::uint8_t* p) {
    return (p[0] << 8) | p[1];
}

} // namespace

bool ParseRtpMpeg(const std::uint8_t* data, int n, RtpMpegPacket* packet) {
    RtpHeader rtp;
    if (!ParseRtpHeader(data, n, &rtp) || rtp.payloadType != RtpPayloadMpegAudio ||
        rtp.payloadLength < AudioHeaderSize)
        return false;
    const std::uint8_t* audio = data + rtp.payloadOffset;
    if (audio[0] != 0 || audio[1] != 0)
        return false;
    packet->sequence = rtp.sequence;
    packet->fragmentOffset = static_cast<std::uint16_t>(Word16(audio + 2));
    packet->payloadOffset = rtp.payloadOffset + AudioHeaderSize;
    packet->payloadLength = rtp.payloadLength - AudioHeaderSize;
    return true;
}

bool IsTransportStream(const std::uint8_t* data, int n) {
    if (n < TransportPacketSize || n % TransportPacketSize != 0)
        return false;
    for (int at = 0; at < n; at += TransportPacketSize)
        if (data[at] != 0x47)
            return false;
    return true;
}
