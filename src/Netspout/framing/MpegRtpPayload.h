// The MPEG payloads of RTP: MPEG audio under payload type 14 (or a dynamic type), each payload
// behind a 4-byte header of 16 zero bits and the offset of its first byte in its frame; and
// transport streams under payload type 33, whole packets behind the RTP header.
#pragma once

#include "ByteReader.h"
#include "RtpHeader.h"

#include <cstdint>

constexpr int RtpPayloadMpegAudio = 14;
constexpr int RtpPayloadTransportStream = 33;
constexpr int MpegAudioHeaderSize = 4;

// Payload types that may carry MPEG audio in this shape: 14, and the dynamic ones that some
// senders use for it.
inline bool IsMpegAudioPayloadType(int payloadType) {
    return payloadType == RtpPayloadMpegAudio || IsDynamicPayloadType(payloadType);
}

struct MpegAudioPayload {
    std::uint16_t fragmentOffset;
    const std::uint8_t* bytes; // the audio bytes behind the 4-byte header
    int length;
};

// True when the n bytes of payload start with the 4-byte header and its zero bits; out is
// filled only then.
inline bool ReadMpegAudioPayload(const std::uint8_t* payload, int n, MpegAudioPayload* out) {
    ByteReader reader(payload, n);
    std::uint16_t mustBeZero = 0;
    std::uint16_t offset = 0;
    if (!reader.Get16(&mustBeZero) || mustBeZero != 0 || !reader.Get16(&offset))
        return false;
    *out = {offset, reader.Here(), reader.Left()};
    return true;
}
