// A frame header's fields as the decoder's format block.
#include "FormatBlock.h"

#include <Layer3Format.h>

bool ParseFrameHeader(const BYTE* header, MpegAudioFormat* format) {
    MpegHeaderFields f;
    if (!ReadMpegHeader(header, &f))
        return false;
    MpegAudioFormat parsed;
    parsed.layer = f.layer;
    if (f.layer == 3) {
        parsed.layer3 = Layer3Format(f.sampleRate, f.channelMode == 0x03 ? 1 : 2, f.kbits);
    } else {
        Mpeg1Fields h;
        h.layer = static_cast<WORD>(f.layer);
        h.mpeg1 = f.mpeg1;
        h.sampleRate = f.sampleRate;
        h.channelMode = static_cast<WORD>(f.channelMode);
        h.kbits = f.kbits;
        h.emphasis = static_cast<WORD>(f.emphasis);
        h.protectedByCrc = f.protectedByCrc;
        h.copyright = f.copyright;
        h.original = f.original;
        parsed.mpeg1 = Mpeg1Format(h);
    }
    *format = parsed;
    return true;
}

bool ParseFrameHeader(const BYTE* header, MPEGLAYER3WAVEFORMAT* format) {
    MpegAudioFormat parsed;
    if (!IsLayer3(header) || !ParseFrameHeader(header, &parsed))
        return false;
    *format = parsed.layer3;
    return true;
}
