// Media types the sink's tests connect with.
#pragma once

#include "mtype.h"

// The stream type of an MP3 source: MPEGLAYER3WAVEFORMAT, as the ACM wrapper's codec takes it.
CMediaType Mp3Type(DWORD sampleRate, WORD channels, DWORD avgBytesPerSec);
// 16-bit PCM with an 18-byte WAVEFORMATEX.
CMediaType PcmType(DWORD sampleRate, WORD channels);
// A type with the given GUIDs and the first formatLength bytes of a PCM block as its format
// (formatLength 0: no block at all).
CMediaType TypeWithBlock(const GUID& major, ULONG formatLength);
