// AudioSpecificConfig bits: audioObjectType (5 bits, 31 escaping to 6 more), the sampling
// frequency index (4 bits, 15 escaping to a 24-bit rate), the channel configuration (4 bits),
// and for an explicit SBR or PS object the extension's rate and the core's object type.
#include "AacCoreConfig.h"

#include <cstddef>

namespace {

const std::uint32_t Rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                               22050, 16000, 12000, 11025, 8000,  7350};
constexpr int RateCount = sizeof Rates / sizeof Rates[0];

class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t length) : data(data), bits(length * 8) {}
    // The next count bits (at most 24), or -1 past the end.
    long Read(int count) {
        if (at + count > bits)
            return -1;
        long value = 0;
        for (int i = 0; i < count; ++i, ++at)
            value = (value << 1) | ((data[at / 8] >> (7 - at % 8)) & 1);
        return value;
    }

private:
    const std::uint8_t* data;
    std::size_t bits;
    std::size_t at = 0;
};

long ReadObjectType(BitReader& r) {
    long type = r.Read(5);
    if (type == 31) {
        long more = r.Read(6);
        return more < 0 ? -1 : 32 + more;
    }
    return type;
}

long ReadRate(BitReader& r) {
    long index = r.Read(4);
    if (index == 15)
        return r.Read(24);
    if (index < 0 || index >= RateCount)
        return -1;
    return static_cast<long>(Rates[index]);
}

std::vector<std::uint8_t> Pack(int objectType, int rateIndex, int channels) {
    return {static_cast<std::uint8_t>((objectType << 3) | (rateIndex >> 1)),
            static_cast<std::uint8_t>(((rateIndex & 1) << 7) | (channels << 3))};
}

} // namespace

int SamplingFrequencyIndex(std::uint32_t rate) {
    for (int i = 0; i < RateCount; ++i)
        if (Rates[i] == rate)
            return i;
    return -1;
}

std::vector<std::uint8_t> ConfigFromAdtsHeader(const std::uint8_t* h, std::size_t length) {
    if (length < 7 || h[0] != 0xFF || (h[1] & 0xF6) != 0xF0)
        return {};
    const int profile = h[2] >> 6;
    const int rateIndex = (h[2] >> 2) & 0x0F;
    const int channels = ((h[2] & 0x01) << 2) | (h[3] >> 6);
    if (rateIndex >= RateCount)
        return {};
    return Pack(profile + 1, rateIndex, channels);
}

std::vector<std::uint8_t> LowComplexityConfig(std::uint32_t rate, int channels) {
    const int index = SamplingFrequencyIndex(rate);
    if (index < 0 || channels < 1 || channels > 8)
        return {};
    // Channel configuration 7 is 7.1, the only eight-channel layout.
    return Pack(2, index, channels == 8 ? 7 : channels);
}

AacCoreFormat ReadAudioSpecificConfig(const std::uint8_t* config, std::size_t length) {
    AacCoreFormat f;
    if (!config)
        return f;
    BitReader r(config, length);
    long type = ReadObjectType(r);
    long rate = ReadRate(r);
    long channels = r.Read(4);
    if (type <= 0 || rate <= 0 || channels < 0)
        return f;
    if (type == 5 || type == 29) {
        long extension = ReadRate(r);
        long core = ReadObjectType(r);
        if (extension <= 0 || core <= 0)
            return f;
        // objectType stays 5 or 29: what matters here is that SBR doubles the rate.
        f.extensionRate = static_cast<std::uint32_t>(extension);
    }
    f.objectType = static_cast<int>(type);
    f.coreRate = static_cast<std::uint32_t>(rate);
    f.channelConfiguration = static_cast<int>(channels);
    return f;
}
