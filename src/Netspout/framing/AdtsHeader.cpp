// The ADTS header's fields, its frame length and its CRC.
#include "AdtsHeader.h"

#include "AacAudioConfig.h"
#include "Crc16Mpeg.h"

namespace {

int Profile(const std::uint8_t* header) {
    return header[2] >> 6;
}
int RateIndex(const std::uint8_t* header) {
    return (header[2] >> 2) & 0x0F;
}
bool IsMpeg2(const std::uint8_t* header) {
    return (header[1] & 0x08) != 0;
}
bool IsProtected(const std::uint8_t* header) {
    return (header[1] & 0x01) == 0;
}
int RawDataBlocks(const std::uint8_t* header) {
    return (header[6] & 0x03) + 1;
}
int HeaderLength(const std::uint8_t* header) {
    return IsProtected(header) ? AdtsHeaderSize + 2 * RawDataBlocks(header) : AdtsHeaderSize;
}
int LengthField(const std::uint8_t* header) {
    return ((header[3] & 0x03) << 11) | (header[4] << 3) | (header[5] >> 5);
}

} // namespace

int FindAdtsHeader(const std::uint8_t* data, int length) {
    for (int i = 0; i + AdtsHeaderSize <= length; ++i)
        if (IsAdtsSync(data + i))
            return i;
    return -1;
}

int AdtsFrameLength(const std::uint8_t* header) {
    if (AacSampleRate(RateIndex(header)) == 0 || (IsMpeg2(header) && Profile(header) == 3))
        return -1;
    const int length = LengthField(header);
    // A frame of several blocks also carries a CRC behind each of them.
    const int least =
        HeaderLength(header) +
        (IsProtected(header) && RawDataBlocks(header) > 1 ? 2 * RawDataBlocks(header) : 0);
    return length > least ? length : -1;
}

bool IsSameAdtsStream(const std::uint8_t* header, const std::uint8_t* next) {
    if (!IsAdtsSync(next) || header[1] != next[1] || ((header[2] ^ next[2]) & 0xFD) != 0 ||
        ((header[3] ^ next[3]) & 0xF0) != 0)
        return false;
    return AdtsFrameLength(next) > 0;
}

bool ReadAdtsHeader(const std::uint8_t* header, AdtsHeaderFields* fields) {
    const int length = AdtsFrameLength(header);
    if (length < 0)
        return false;
    AdtsHeaderFields read;
    read.mpeg2 = IsMpeg2(header);
    read.objectType = Profile(header) + 1;
    read.rateIndex = RateIndex(header);
    read.sampleRate = AacSampleRate(read.rateIndex);
    read.channelConfiguration = ((header[2] & 0x01) << 2) | (header[3] >> 6);
    read.channels = AacChannelCount(read.channelConfiguration);
    read.protectedByCrc = IsProtected(header);
    read.frameLength = length;
    read.headerLength = HeaderLength(header);
    read.bufferFullness = ((header[5] & 0x1F) << 6) | (header[6] >> 2);
    read.rawDataBlocks = RawDataBlocks(header);
    *fields = read;
    return true;
}

bool AdtsCrcHolds(const std::uint8_t* frame, int length) {
    const int expected = AdtsFrameLength(frame);
    if (expected < 0 || length < expected)
        return false;
    if (!IsProtected(frame) || RawDataBlocks(frame) == 1)
        return true;
    // The header, then the positions of the blocks past the first, then the CRC of both.
    const int covered = HeaderLength(frame) - 2;
    const int crc = (frame[covered] << 8) | frame[covered + 1];
    return Crc16Mpeg(frame, covered) == crc;
}
