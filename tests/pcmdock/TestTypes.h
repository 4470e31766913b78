// Media types the sink's tests connect with.
#pragma once

#include "mtype.h"

// The stream type of an MP3 source: the format block the source filter gives the decoder.
CMediaType Mp3Type(DWORD sampleRate, WORD channels, DWORD kbits);
// PCM with an 18-byte WAVEFORMATEX (16-bit unless told).
CMediaType PcmType(DWORD sampleRate, WORD channels, WORD bits = 16);
// PCM with a WAVEFORMATEXTENSIBLE: samples of validBits in containers of bits, of subFormat.
CMediaType ExtensibleType(DWORD sampleRate, WORD channels, WORD bits, WORD validBits,
                          const GUID& subFormat);
// A type with the given GUIDs and the first formatLength bytes of a PCM block as its format
// (formatLength 0: no block at all).
CMediaType TypeWithBlock(const GUID& major, ULONG formatLength);
