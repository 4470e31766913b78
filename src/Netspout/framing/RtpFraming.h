// The framings a stream arrives in besides plain MPEG audio bytes: RTP packets of MPEG audio
// (payload type 14, each payload behind a 4-byte header of 16 zero bits and the fragment
// offset), and datagrams made of whole transport packets. Plain code on bytes.
#pragma once

#include "MpegHeader.h"
#include "RtpHeader.h"

struct RtpMpegPacket {
    std::uint16_t sequence;
    std::uint16_t fragmentOffset;
    int payloadOffset; // the MPEG audio bytes: data + payloadOffset, payloadLength of them
    int payloadLength;
};

// True when data has the shape of an RTP packet of MPEG audio: version 2, the fixed header,
// the CSRC list, the extension and the padding all inside the n bytes, payload type 14, and
// the 4-byte audio header with its zero bits. packet is filled only then.
bool ParseRtpMpeg(const std::uint8_t* data, int n, RtpMpegPacket* packet);

// True for a datagram made of 188-byte transport packets (0x47 at every 188th byte).
bool IsTransportStream(const std::uint8_t* data, int n);
