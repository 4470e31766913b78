// The format block the decoder takes for a stream's frame header: MPEGLAYER3WAVEFORMAT for
// Layer III, MPEG1WAVEFORMAT for Layers I and II.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include "Mpeg1Format.h"
#include "MpegHeader.h"

// header: four bytes that pass IsFrameSync (the caller's search).
// True and the whole format filled for a playable header (IsPlayableHeader); false and the
// record untouched otherwise.
bool ParseFrameHeader(const BYTE* header, MpegAudioFormat* format);
// The same for Layer III only: false for the other layers.
bool ParseFrameHeader(const BYTE* header, MPEGLAYER3WAVEFORMAT* format);
