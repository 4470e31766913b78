// The fixed RTP header and where its payload lies, for every payload type.
#pragma once

#include <cstdint>

struct RtpHeader {
    int payloadType;
    bool marker;
    std::uint16_t sequence;
    std::uint32_t timestamp;
    std::uint32_t ssrc;
    int payloadOffset; // the payload: data + payloadOffset, payloadLength bytes
    int payloadLength;
};

// True when data has the shape of an RTP packet: version 2, the fixed header, the CSRC list,
// the extension and the padding all inside the n bytes. header is filled only then.
bool ParseRtpHeader(const std::uint8_t* data, int n, RtpHeader* header);

// Payload types 72 to 79 are the RTCP packet types 200 to 207 seen through the marker bit: a
// sender's control packets, sent to the data port by some.
inline bool IsRtcpPayloadType(int payloadType) {
    return payloadType >= 72 && payloadType <= 79;
}

// Payload types 96 to 127 are bound to a format by the session's description, not by their
// number.
inline bool IsDynamicPayloadType(int payloadType) {
    return payloadType >= 96 && payloadType <= 127;
}
