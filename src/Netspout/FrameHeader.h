// MPEG audio frame headers: finding candidates in a datagram, the length of a frame and whether
// a header can follow another in one stream, and turning a header into the format block the
// decoder takes (MPEGLAYER3WAVEFORMAT for Layer III, MPEG1WAVEFORMAT for Layers I and II).
// Plain code on bytes, no COM, so it can be exercised outside Windows as well.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include "Mpeg1Format.h"

// Position of the first frame sync (IsFrameSync), looking only at start positions below
// length - 4; -1 when there is none.
int FindFrameHeader(const BYTE* data, int length);

// Whether the two bytes at data start a frame header: eleven sync bits, then a version that is
// not the reserved one (MPEG-1, MPEG-2, or MPEG-2.5 with its lowest rates).
inline bool IsFrameSync(const BYTE* data) {
    return data[0] == 0xFF && (data[1] & 0xE0) == 0xE0 && (data[1] & 0x18) != 0x08;
}

// Bytes from this header to the next one, padding included, for any layer; 0 for free format
// (the length is not in the header); -1 for the reserved layer, the forbidden bit-rate index,
// the reserved rate index, the reserved emphasis or an MPEG-2.5 header of Layer I or II, which
// no real stream carries.
int FrameLength(const BYTE* header);

// Whether next can follow header in one stream: a sync with the same version, layer,
// protection, rate, channel mode, copyright, original and emphasis, a bit rate that is not
// forbidden, and free format exactly when header is free format.
bool IsSameStream(const BYTE* header, const BYTE* next);

// Layer III.
inline bool IsLayer3(const BYTE* header) {
    return ((header[1] >> 1) & 0x03) == 0x01;
}

// Whether the filter plays a stream of this header: Layers I, II and III of MPEG-1 and MPEG-2,
// and Layer III of MPEG-2.5, each with a valid rate and bit-rate index.
bool IsPlayableHeader(const BYTE* header);

// header: four bytes that pass IsFrameSync (the caller's search).
// True and the whole format filled for a playable header (IsPlayableHeader); false and the
// record untouched otherwise.
bool ParseFrameHeader(const BYTE* header, MpegAudioFormat* format);
// The same for Layer III only: false for the other layers.
bool ParseFrameHeader(const BYTE* header, MPEGLAYER3WAVEFORMAT* format);
