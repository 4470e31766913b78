// The 40-byte MPEG1WAVEFORMAT of a Layer I or II stream, as the source filter gives it to the
// decoder, and the stream format the source detects: that block, or Layer III's
// MPEGLAYER3WAVEFORMAT. Plain code on numbers: it needs no COM.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include "Layer3Format.h"

static_assert(sizeof(MPEG1WAVEFORMAT) == 40, "the Layer I/II format block is 40 bytes");

// The header fields the MPEG1WAVEFORMAT carries, as the frame header gives them.
struct Mpeg1Fields {
    WORD layer; // 1 or 2
    bool mpeg1; // false: the lower sampling rates
    DWORD sampleRate;
    WORD channelMode; // the header's two mode bits: stereo, joint, dual, single
    DWORD kbits;      // 0 for free format
    WORD emphasis;    // the header's two emphasis bits
    bool protectedByCrc;
    bool copyright;
    bool original;
};

inline MPEG1WAVEFORMAT Mpeg1Format(const Mpeg1Fields& h) {
    MPEG1WAVEFORMAT f = {};
    f.wfx.wFormatTag = WAVE_FORMAT_MPEG;
    f.wfx.nChannels = h.channelMode == 3 ? 1 : 2;
    f.wfx.nSamplesPerSec = h.sampleRate;
    f.wfx.nAvgBytesPerSec = h.kbits * 1000 / 8;
    // The frame length as block alignment where all frames have it: padding changes it at
    // 44.1 and 22.05 kHz, and free format has none known.
    const bool fixedLength = h.kbits != 0 && h.sampleRate % 11025 != 0;
    if (!fixedLength)
        f.wfx.nBlockAlign = 1;
    else if (h.layer == 1)
        f.wfx.nBlockAlign = static_cast<WORD>(12 * h.kbits * 1000 / h.sampleRate * 4);
    else
        f.wfx.nBlockAlign = static_cast<WORD>(144 * h.kbits * 1000 / h.sampleRate);
    f.wfx.wBitsPerSample = 0;
    f.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
    f.fwHeadLayer = h.layer == 1 ? ACM_MPEG_LAYER1 : ACM_MPEG_LAYER2;
    f.dwHeadBitrate = h.kbits * 1000;
    static const WORD modes[4] = {ACM_MPEG_STEREO, ACM_MPEG_JOINTSTEREO, ACM_MPEG_DUALCHANNEL,
                                  ACM_MPEG_SINGLECHANNEL};
    f.fwHeadMode = modes[h.channelMode & 3];
    // The mode extension changes from frame to frame: no one value describes the stream.
    f.fwHeadModeExt = 0;
    // 1 none, 2 50/15 us, 3 reserved, 4 CCITT J.17: the header's value plus one.
    f.wHeadEmphasis = static_cast<WORD>((h.emphasis & 3) + 1);
    f.fwHeadFlags = static_cast<WORD>(
        (h.mpeg1 ? ACM_MPEG_ID_MPEG1 : 0) | (h.protectedByCrc ? ACM_MPEG_PROTECTIONBIT : 0) |
        (h.copyright ? ACM_MPEG_COPYRIGHT : 0) | (h.original ? ACM_MPEG_ORIGINALHOME : 0));
    f.dwPTSLow = 0;
    f.dwPTSHigh = 0;
    return f;
}

// The detected stream's layer and its format block; wfx heads either block.
struct MpegAudioFormat {
    int layer = 0; // 1, 2 or 3; 0 before a header was parsed
    union {
        WAVEFORMATEX wfx;
        MPEGLAYER3WAVEFORMAT layer3;
        MPEG1WAVEFORMAT mpeg1;
    };
    MpegAudioFormat() : mpeg1() {}

    const BYTE* Block() const {
        return layer == 3 ? reinterpret_cast<const BYTE*>(&layer3)
                          : reinterpret_cast<const BYTE*>(&mpeg1);
    }
    int BlockSize() const {
        return layer == 3 ? static_cast<int>(sizeof layer3) : static_cast<int>(sizeof mpeg1);
    }
};
