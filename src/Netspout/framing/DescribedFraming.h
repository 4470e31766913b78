// The framing a session description names for a stream, so the intake takes that framing
// instead of telling it from the datagrams' shape: a dynamic payload type is MPEG audio (or PCM
// of a format) because the description binds it so, not because several packets look like it.
#pragma once

#include "Mp4aLatmFormat.h"
#include "Mpeg4GenericFormat.h"
#include "PcmPayloadType.h"

enum class DescribedKind {
    Unknown,            // nothing described: the intake tells the framing by itself
    Plain,              // not RTP: plain MPEG audio bytes or a bare transport stream
    RtpMpegAudio,       // RTP, MPEG audio in the RFC 2250 shape under payloadType
    RtpTransportStream, // RTP, a transport stream under payloadType
    RtpPcm,             // RTP, PCM of format pcm under payloadType
    RtpAacGeneric,      // RTP, AAC in RFC 3640's mpeg4-generic shape of format generic
    RtpAacLatm,         // RTP, AAC in RFC 6416's MP4A-LATM shape of format latm
};

struct DescribedFraming {
    DescribedKind kind = DescribedKind::Unknown;
    int payloadType = -1;
    PcmFormat pcm;
    Mpeg4GenericFormat generic;
    Mp4aLatmFormat latm;
};
