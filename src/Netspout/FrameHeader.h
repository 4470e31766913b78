// The stream format: an MPEG audio Layer III frame header turned into the 30-byte
// MPEGLAYER3WAVEFORMAT and the media type that the output pin offers.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include "mtype.h"

// MEDIASUBTYPE_MPEG1AudioPayload, the wave-format subtype of tag 0x0050.
inline constexpr GUID StreamSubtype = {
    0x00000050, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// header: four bytes, the first 0xFF and the second at least 0xF0 (the caller's search).
// True and all 30 bytes filled for Layer III; false and the record untouched otherwise.
bool ParseFrameHeader(const BYTE* header, MPEGLAYER3WAVEFORMAT* format);

// The audio media type that carries format as its block; E_OUTOFMEMORY when the block cannot
// be allocated.
HRESULT BuildStreamMediaType(const MPEGLAYER3WAVEFORMAT& format, CMediaType* type);
