// Frame header search and parsing. Plain code on bytes: it needs no COM.
#include "FrameHeader.h"

#include <Layer3Format.h>

namespace {

const WORD BitRatesMpeg1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                112, 128, 160, 192, 224, 256, 320, 0};
const WORD BitRatesMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// Index 3 is reserved and refused by the parser.
const DWORD SampleRatesMpeg1[4] = {44100, 48000, 32000, 44100};
const DWORD SampleRatesMpeg2[4] = {22050, 24000, 16000, 22050};

// Bit rates of Layers I and II, for the lengths of frames that are not ours.
const WORD Layer1Mpeg1[16] = {0,   32,  64,  96,  128, 160, 192, 224,
                              256, 288, 320, 352, 384, 416, 448, 0};
const WORD Layer2Mpeg1[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
const WORD Layer1Mpeg2[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};

} // namespace

bool ParseFrameHeader(const BYTE* header, MPEGLAYER3WAVEFORMAT* format) {
    const BYTE layer = (header[1] >> 1) & 0x03;
    if (layer != 0x01)
        return false;
    const bool mpeg1 = (header[1] & 0x08) != 0;
    const BYTE mode = header[3] >> 6;
    const BYTE rateIndex = (header[2] >> 2) & 0x03;
    const BYTE bitRateIndex = header[2] >> 4;
    // No valid stream carries the forbidden bit-rate index or the reserved rate index: such a
    // header is a chance 0xFF 0xFx inside other data (a Layer II stream holds some).
    if (bitRateIndex == 15 || rateIndex == 3)
        return false;
    const DWORD kbits = mpeg1 ? BitRatesMpeg1[bitRateIndex] : BitRatesMpeg2[bitRateIndex];
    const DWORD rate = mpeg1 ? SampleRatesMpeg1[rateIndex] : SampleRatesMpeg2[rateIndex];
    *format = Layer3Format(rate, mode == 0x03 ? 1 : 2, kbits);
    return true;
}

int FrameLength(const BYTE* header) {
    const BYTE layer = (header[1] >> 1) & 0x03;
    const bool mpeg1 = (header[1] & 0x08) != 0;
    const BYTE rateIndex = (header[2] >> 2) & 0x03;
    const BYTE bitRateIndex = header[2] >> 4;
    const bool padded = (header[2] & 0x02) != 0;
    const BYTE emphasis = header[3] & 0x03;
    if (layer == 0 || bitRateIndex == 15 || rateIndex == 3 || emphasis == 2)
        return -1;
    if (bitRateIndex == 0)
        return 0;
    const DWORD rate = mpeg1 ? SampleRatesMpeg1[rateIndex] : SampleRatesMpeg2[rateIndex];
    if (layer == 0x03) { // Layer I: slots of four bytes
        const DWORD kbits = mpeg1 ? Layer1Mpeg1[bitRateIndex] : Layer1Mpeg2[bitRateIndex];
        return static_cast<int>((12 * kbits * 1000 / rate + (padded ? 1 : 0)) * 4);
    }
    if (layer == 0x02) { // Layer II: the lower rates share the Layer III table
        const DWORD kbits = mpeg1 ? Layer2Mpeg1[bitRateIndex] : BitRatesMpeg2[bitRateIndex];
        return static_cast<int>(144 * kbits * 1000 / rate + (padded ? 1 : 0));
    }
    const DWORD kbits = mpeg1 ? BitRatesMpeg1[bitRateIndex] : BitRatesMpeg2[bitRateIndex];
    // A Layer III frame of the lower rates holds half the samples.
    return static_cast<int>((mpeg1 ? 144 : 72) * kbits * 1000 / rate + (padded ? 1 : 0));
}

bool IsSameStream(const BYTE* header, const BYTE* next) {
    if (!IsFrameSync(next))
        return false;
    // Version, layer and protection; the rate index; the channel mode, copyright, original
    // and emphasis. A stream keeps all of them from frame to frame; only the bit rate (when
    // it is variable), the padding, the private bit and the mode extension change.
    if (header[1] != next[1] || ((header[2] ^ next[2]) & 0x0C) != 0 ||
        ((header[3] ^ next[3]) & 0xCF) != 0)
        return false;
    const BYTE nextBitRate = next[2] >> 4;
    if (nextBitRate == 15)
        return false;
    // A free-format stream stays free format, and the other way round.
    return ((header[2] >> 4) == 0) == (nextBitRate == 0);
}

int FindFrameHeader(const BYTE* data, int length) {
    // The last four start positions are never examined: a header needs four bytes, and
    // datagrams under five bytes carry no frame worth starting from.
    for (int i = 0; i + 4 < length; ++i)
        if (data[i] == 0xFF && data[i + 1] >= 0xF0)
            return i;
    return -1;
}
