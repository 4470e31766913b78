// The fixed RTP header and where its payload lies, for every payload type; and the sequence
// rule that drops duplicate and late packets.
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

// True when sequence comes after last (16-bit counters that wrap): a duplicate or a late
// packet is not newer.
inline bool IsNewerSequence(std::uint16_t sequence, std::uint16_t last) {
    const std::uint16_t ahead = static_cast<std::uint16_t>(sequence - last);
    return ahead != 0 && ahead < 0x8000;
}

// Lets through the first packet and then only those newer than the last let through.
class RtpSequenceGate {
public:
    bool Admit(std::uint16_t sequence) {
        if (started && !IsNewerSequence(sequence, last))
            return false;
        started = true;
        last = sequence;
        return true;
    }
    void Reset() { started = false; }

private:
    bool started = false;
    std::uint16_t last = 0;
};
