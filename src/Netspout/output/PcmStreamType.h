// The media types a PCM stream plays as, with no decoder: MEDIASUBTYPE_PCM of little-endian
// samples at the stream's rate and channel count. A 16-bit stream is offered as a WAVEFORMATEX
// alone; a 24-bit one (L24) first as a WAVEFORMATEXTENSIBLE of 24 bits, then beside it as a
// 16-bit WAVEFORMATEX for a renderer that takes only 16, which the pin feeds dithered samples.
#pragma once

#include "PcmPayloadType.h"
#include "mtype.h"

// The bits of the stream's own samples: 24 for L24, 16 for the others.
int StreamBits(const PcmFormat& format);
// The stream's type at position (0 first): S_OK and the type; VFW_S_NO_MORE_ITEMS past the
// last; E_OUTOFMEMORY when its format block cannot be allocated.
HRESULT BuildPcmMediaType(const PcmFormat& format, int position, CMediaType* type);
// The bits of the samples a connection of type would carry for the stream: its own, or 16 for
// a 24-bit stream's 16-bit type (a plain or an extensible wave format alike); 0 for a type the
// stream cannot play as.
int PcmTypeBits(const PcmFormat& format, const CMediaType& type);
