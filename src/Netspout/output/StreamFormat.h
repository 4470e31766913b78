// The stream's media types around its format block, in the order the output pin offers them.
#pragma once

#include "FormatBlock.h"
#include "mtype.h"

// MEDIASUBTYPE_MPEG1AudioPayload, the wave-format subtype of tag 0x0050.
inline constexpr GUID StreamSubtype = {
    0x00000050, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// MEDIASUBTYPE_MP3, the wave-format subtype of tag 0x0055.
inline constexpr GUID Mp3Subtype = {
    0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The stream's one type (position 0): Layer III as MP3 with its MPEGLAYER3WAVEFORMAT, what every
// Layer III decoder takes; Layers I and II as the payload subtype with their MPEG1WAVEFORMAT.
// Layer III is never offered as the payload subtype: Windows' MPEG-1 decoder, of the highest
// merit, takes that subtype and would read the Layer III block's wID where an MPEG1WAVEFORMAT
// has its fwHeadLayer. VFW_S_NO_MORE_ITEMS past the last, E_OUTOFMEMORY when the block cannot
// be allocated.
HRESULT BuildStreamMediaType(const MpegAudioFormat& format, int position, CMediaType* type);

// Whether a type of this major type and subtype may carry the stream: audio, of MP3 for a Layer
// III stream, of the payload subtype for Layers I and II (layer 0, the stream not yet known:
// either).
bool IsStreamType(const GUID& major, const GUID& subtype, int layer);
