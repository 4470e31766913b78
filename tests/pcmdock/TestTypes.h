// Media types the sink's tests connect with.
#pragma once

#include "mtype.h"

// The stream type of an MP3 source: the format block the source filter gives the decoder.
CMediaType Mp3Type(DWORD sampleRate, WORD channels, DWORD kbits);
// 16-bit PCM with an 18-byte WAVEFORMATEX.
CMediaType PcmType(DWORD sampleRate, WORD channels);
// A type with the given GUIDs and the first formatLength bytes of a PCM block as its format
// (formatLength 0: no block at all).
CMediaType TypeWithBlock(const GUID& major, ULONG formatLength);
