#include "WavFile.h"

#include "support.h"

#include <cstring>

WavFile ReadWav(const std::string& path) {
    WavFile w;
    std::vector<uint8_t> b = test::ReadFileBytes(path);
    if (b.size() < 44 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0 ||
        memcmp(b.data() + 12, "fmt ", 4) != 0)
        return w;
    auto u16 = [&](size_t at) { return int(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    const uint32_t fmtBytes = u32(16);
    const size_t dataAt = 20 + fmtBytes;
    if ((fmtBytes != 16 && fmtBytes != 40) || b.size() < dataAt + 8 ||
        memcmp(b.data() + dataAt, "data", 4) != 0)
        return w;
    w.valid = true;
    w.format = u16(20);
    w.channels = u16(22);
    w.sampleRate = int(u32(24));
    w.bits = u16(34);
    if (fmtBytes == 40) {
        static const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        w.validBits = u16(38);
        w.channelMask = u32(40);
        w.pcmSubFormat = memcmp(b.data() + 44, pcm, sizeof pcm) == 0;
    }
    w.dataSize = u32(dataAt + 4);
    w.data.assign(b.begin() + long(dataAt + 8), b.end());
    return w;
}

std::vector<int16_t> WavFile::Samples() const {
    std::vector<int16_t> s(data.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(data[2 * i] | data[2 * i + 1] << 8);
    return s;
}

std::vector<int32_t> Samples24(const std::vector<uint8_t>& bytes) {
    std::vector<int32_t> samples(bytes.size() / 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint32_t u = bytes[3 * i] | bytes[3 * i + 1] << 8 | uint32_t(bytes[3 * i + 2]) << 16;
        samples[i] = int32_t(u << 8) >> 8;
    }
    return samples;
}

std::vector<int32_t> WavFile::Samples24() const {
    return ::Samples24(data);
}
