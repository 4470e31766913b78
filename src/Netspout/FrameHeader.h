// MPEG audio frame headers: finding the first candidate in a datagram and turning a Layer III
// header into the 30-byte MPEGLAYER3WAVEFORMAT. Plain code on bytes, no COM, so it can be
// exercised outside Windows as well.
#pragma once

#include <windows.h>
#include <mmreg.h>

// Position of the first 0xFF followed by a byte of 0xF0 or more, looking only at start
// positions below length - 4; -1 when there is none.
int FindFrameHeader(const BYTE* data, int length);

// header: four bytes, the first 0xFF and the second at least 0xF0 (the caller's search).
// True and all 30 bytes filled for Layer III; false and the record untouched otherwise.
bool ParseFrameHeader(const BYTE* header, MPEGLAYER3WAVEFORMAT* format);
