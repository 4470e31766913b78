#include "WavFile.h"

#include "support.h"

#include <cstring>

WavFile ReadWav(const std::string& path) {
    WavFile w;
    std::vector<uint8_t> b = test::ReadFileBytes(path);
    if (b.size() < 44 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0 ||
        memcmp(b.data() + 36, "data", 4) != 0)
        return w;
    auto u16 = [&](size_t at) { return int(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    w.valid = true;
    w.format = u16(20);
    w.channels = u16(22);
    w.sampleRate = int(u32(24));
    w.bits = u16(34);
    w.dataSize = u32(40);
    w.data.assign(b.begin() + 44, b.end());
    return w;
}

std::vector<int16_t> WavFile::Samples() const {
    std::vector<int16_t> s(data.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(data[2 * i] | data[2 * i + 1] << 8);
    return s;
}
