// The 30-byte MPEGLAYER3WAVEFORMAT of a Layer III stream, as the source filter gives it to the
// decoder; the tests and benchmarks that open the decoder themselves take the same block.
// Plain code on numbers: it needs no COM.
#pragma once

#include <windows.h>
#include <mmreg.h>

static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30, "the format block is 30 bytes");

// kbits: the bit rate in kbit/s, 0 for free format.
inline MPEGLAYER3WAVEFORMAT Layer3Format(DWORD sampleRate, WORD channels, DWORD kbits) {
    MPEGLAYER3WAVEFORMAT f = {};
    f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.wfx.nChannels = channels;
    f.wfx.nSamplesPerSec = sampleRate;
    f.wfx.nAvgBytesPerSec = kbits * 1000 / 8;
    // The decoder takes the frame length as block alignment; the same factor serves MPEG-2.
    // At 44.1 kHz the padding makes frames of two lengths, and free format has none known.
    if (sampleRate == 44100 || kbits == 0)
        f.wfx.nBlockAlign = 1;
    else
        f.wfx.nBlockAlign = static_cast<WORD>(kbits * 1000 * 144 / sampleRate);
    f.wfx.wBitsPerSample = 0;
    f.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    f.wID = MPEGLAYER3_ID_MPEG;
    f.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    f.nBlockSize = 1;
    f.nFramesPerBlock = 1;
    f.nCodecDelay = 0;
    return f;
}
