// The stream's media type around its format block, as the output pin offers it.
#pragma once

#include "FrameHeader.h"
#include "mtype.h"

// MEDIASUBTYPE_MPEG1AudioPayload, the wave-format subtype of tag 0x0050.
inline constexpr GUID StreamSubtype = {
    0x00000050, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The audio media type that carries format as its block; E_OUTOFMEMORY when the block cannot
// be allocated.
HRESULT BuildStreamMediaType(const MPEGLAYER3WAVEFORMAT& format, CMediaType* type);
