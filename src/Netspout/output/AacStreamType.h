// The media types an AAC stream is offered in, in the order the output pin offers them. ADTS
// frames: MEDIASUBTYPE_MPEG_ADTS_AAC, then MEDIASUBTYPE_MPEG_HEAAC of payload type 1, the one
// Microsoft's AAC decoders take for ADTS. Raw access units: MEDIASUBTYPE_RAW_AAC1 (the decoded
// rate and channels, the AudioSpecificConfig behind the wave format), then MEDIASUBTYPE_MPEG_HEAAC
// of payload type 0 (the core's rate and channels, HEAACWAVEINFO and the config).
#pragma once

#include "AacStream.h"
#include "mtype.h"

// The byte rate the queue starts from before the stream's own is measured.
DWORD AacNominalBytesPerSec(const AacStream& stream);
// S_OK and the type at position; VFW_S_NO_MORE_ITEMS past the last, E_OUTOFMEMORY when its
// format block cannot be allocated. bytesPerSec: the wave format's nAvgBytesPerSec.
HRESULT BuildAacMediaType(const AacStream& stream, DWORD bytesPerSec, int position,
                          CMediaType* type);
// Whether a type of this major type and subtype may carry the stream.
bool IsAacStreamType(const AacStream& stream, const GUID& major, const GUID& subtype);
