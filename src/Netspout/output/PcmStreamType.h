// The media type a PCM stream plays as: MEDIASUBTYPE_PCM with a WAVEFORMATEX of little-endian
// samples (24-bit for L24, 16-bit for the others) at the stream's rate and channel count, what
// every renderer and the sample sink take without a decoder.
#pragma once

#include "PcmPayloadType.h"
#include "mtype.h"

// The stream's WAVEFORMATEX (no extra bytes).
WAVEFORMATEX PcmWaveFormat(const PcmFormat& format);
// S_OK and the type; E_OUTOFMEMORY when its format block cannot be allocated.
HRESULT BuildPcmMediaType(const PcmFormat& format, CMediaType* type);
