// The framing a session description names for a stream, so the intake takes that framing
// instead of telling it from the datagrams' shape: a dynamic payload type is MPEG audio (or PCM
// of a format) because the description binds it so, not because several packets look like it.
#pragma once

#include "PcmPayloadType.h"

enum class DescribedKind {
    Unknown,            // nothing described: the intake tells the framing by itself
    Plain,              // not RTP: plain MPEG audio bytes or a bare transport stream
    RtpMpegAudio,       // RTP, MPEG audio in the RFC 2250 shape under payloadType
    RtpTransportStream, // RTP, a transport stream under payloadType
    RtpPcm,             // RTP, PCM of format pcm under payloadType
};

struct DescribedFraming {
    DescribedKind kind = DescribedKind::Unknown;
    int payloadType = -1;
    PcmFormat pcm;
};
