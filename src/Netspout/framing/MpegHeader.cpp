// Frame header search and the header's fields.
#include "MpegHeader.h"

namespace {

const std::uint16_t BitRatesMpeg1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                         112, 128, 160, 192, 224, 256, 320, 0};
// Layer III and Layer II of MPEG-2 and MPEG-2.5.
const std::uint16_t BitRatesMpeg2[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                         64, 80, 96, 112, 128, 144, 160, 0};
const std::uint16_t Layer1Mpeg1[16] = {0,   32,  64,  96,  128, 160, 192, 224,
                                       256, 288, 320, 352, 384, 416, 448, 0};
const std::uint16_t Layer2Mpeg1[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                       128, 160, 192, 224, 256, 320, 384, 0};
const std::uint16_t Layer1Mpeg2[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                       128, 144, 160, 176, 192, 224, 256, 0};
// Index 3 is reserved and refused by the parser.
const std::uint32_t SampleRatesMpeg1[4] = {44100, 48000, 32000, 44100};
const std::uint32_t SampleRatesMpeg2[4] = {22050, 24000, 16000, 22050};
const std::uint32_t SampleRatesMpeg25[4] = {11025, 12000, 8000, 11025};

// The two version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5; 1 is reserved.
enum Version { Mpeg25 = 0, Mpeg2 = 2, Mpeg1 = 3 };

struct Fields {
    int version;
    int layer; // 1, 2, 3; 0 reserved
    int bitRateIndex;
    int rateIndex;
    bool padded;
    int mode;
    int emphasis;
};

Fields Read(const std::uint8_t* header) {
    Fields f;
    f.version = (header[1] >> 3) & 0x03;
    f.layer = 4 - ((header[1] >> 1) & 0x03);
    if (f.layer == 4)
        f.layer = 0;
    f.bitRateIndex = header[2] >> 4;
    f.rateIndex = (header[2] >> 2) & 0x03;
    f.padded = (header[2] & 0x02) != 0;
    f.mode = header[3] >> 6;
    f.emphasis = header[3] & 0x03;
    return f;
}

std::uint32_t SampleRate(const Fields& f) {
    const std::uint32_t* rates = f.version == Mpeg1   ? SampleRatesMpeg1
                                 : f.version == Mpeg2 ? SampleRatesMpeg2
                                                      : SampleRatesMpeg25;
    return rates[f.rateIndex];
}

std::uint32_t Kbits(const Fields& f) {
    const bool mpeg1 = f.version == Mpeg1;
    if (f.layer == 1)
        return mpeg1 ? Layer1Mpeg1[f.bitRateIndex] : Layer1Mpeg2[f.bitRateIndex];
    if (f.layer == 2)
        return mpeg1 ? Layer2Mpeg1[f.bitRateIndex] : BitRatesMpeg2[f.bitRateIndex];
    return mpeg1 ? BitRatesMpeg1[f.bitRateIndex] : BitRatesMpeg2[f.bitRateIndex];
}

// No valid stream carries these: such a header is a chance sync inside other data (a Layer II
// stream holds some).
bool IsValid(const Fields& f) {
    if (f.version == 1 || f.layer == 0 || f.bitRateIndex == 15 || f.rateIndex == 3 ||
        f.emphasis == 2)
        return false;
    // MPEG-2.5 defines Layer III only.
    return f.version != Mpeg25 || f.layer == 3;
}

} // namespace

bool IsPlayableHeader(const std::uint8_t* header) {
    return IsFrameSync(header) && IsValid(Read(header));
}

bool ReadMpegHeader(const std::uint8_t* header, MpegHeaderFields* fields) {
    const Fields f = Read(header);
    if (!IsValid(f))
        return false;
    MpegHeaderFields read;
    read.layer = f.layer;
    read.mpeg1 = f.version == Mpeg1;
    read.sampleRate = SampleRate(f);
    read.kbits = Kbits(f);
    read.channelMode = f.mode;
    read.emphasis = f.emphasis;
    read.protectedByCrc = (header[1] & 0x01) == 0;
    read.copyright = (header[3] & 0x08) != 0;
    read.original = (header[3] & 0x04) != 0;
    // Layer I frames hold 384 samples, Layer II 1152, Layer III 1152 or, at the lower rates,
    // 576.
    read.samplesPerFrame = f.layer == 1 ? 384 : f.layer == 2 || f.version == Mpeg1 ? 1152 : 576;
    *fields = read;
    return true;
}

int FrameLength(const std::uint8_t* header) {
    const Fields f = Read(header);
    if (!IsValid(f))
        return -1;
    if (f.bitRateIndex == 0)
        return 0;
    const std::uint32_t rate = SampleRate(f);
    const std::uint32_t kbits = Kbits(f);
    const std::uint32_t padding = f.padded ? 1 : 0;
    if (f.layer == 1) // slots of four bytes
        return static_cast<int>((12 * kbits * 1000 / rate + padding) * 4);
    if (f.layer == 2)
        return static_cast<int>(144 * kbits * 1000 / rate + padding);
    // A Layer III frame of the lower rates holds half the samples.
    return static_cast<int>((f.version == Mpeg1 ? 144 : 72) * kbits * 1000 / rate + padding);
}

bool IsSameStream(const std::uint8_t* header, const std::uint8_t* next) {
    if (!IsFrameSync(next))
        return false;
    // Version, layer and protection; the rate index; the channel mode, copyright, original
    // and emphasis. A stream keeps all of them from frame to frame; only the bit rate (when
    // it is variable), the padding, the private bit and the mode extension change.
    if (header[1] != next[1] || ((header[2] ^ next[2]) & 0x0C) != 0 ||
        ((header[3] ^ next[3]) & 0xCF) != 0)
        return false;
    const std::uint8_t nextBitRate = next[2] >> 4;
    if (nextBitRate == 15)
        return false;
    // A free-format stream stays free format, and the other way round.
    return ((header[2] >> 4) == 0) == (nextBitRate == 0);
}

int FindFrameHeader(const std::uint8_t* data, int length) {
    // The last four start positions are never examined: a header needs four bytes, and
    // datagrams under five bytes carry no frame worth starting from.
    for (int i = 0; i + 4 < length; ++i)
        if (IsFrameSync(data + i))
            return i;
    return -1;
}
