// MPEG audio frame headers: finding candidates in a datagram, the length of a frame and whether
// a header can follow another in one stream, and turning a Layer III header into the 30-byte
// MPEGLAYER3WAVEFORMAT. Plain code on bytes, no COM, so it can be exercised outside Windows as
// well.
#pragma once

#include <windows.h>
#include <mmreg.h>

// Position of the first 0xFF followed by a byte of 0xF0 or more, looking only at start
// positions below length - 4; -1 when there is none.
int FindFrameHeader(const BYTE* data, int length);

// Whether the two bytes at data start a frame header: 0xFF, then a byte of 0xF0 or more.
inline bool IsFrameSync(const BYTE* data) {
    return data[0] == 0xFF && data[1] >= 0xF0;
}

// Bytes from this header to the next one, padding included, for any layer; 0 for free format
// (the length is not in the header); -1 for the reserved layer, the forbidden bit-rate index,
// the reserved rate index or the reserved emphasis, which no real stream carries.
int FrameLength(const BYTE* header);

// Whether next can follow header in one stream: a sync with the same version, layer,
// protection, rate, channel mode, copyright, original and emphasis, a bit rate that is not
// forbidden, and free format exactly when header is free format.
bool IsSameStream(const BYTE* header, const BYTE* next);

// Layer III (the only layer this filter plays).
inline bool IsLayer3(const BYTE* header) {
    return ((header[1] >> 1) & 0x03) == 0x01;
}

// header: four bytes, the first 0xFF and the second at least 0xF0 (the caller's search).
// True and all 30 bytes filled for Layer III; false and the record untouched otherwise.
bool ParseFrameHeader(const BYTE* header, MPEGLAYER3WAVEFORMAT* format);
