#include "WideSamples.h"

std::vector<int32_t> Samples24(const std::vector<uint8_t>& bytes) {
    std::vector<int32_t> samples(bytes.size() / 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint32_t u = bytes[3 * i] | bytes[3 * i + 1] << 8 | uint32_t(bytes[3 * i + 2]) << 16;
        samples[i] = int32_t(u << 8) >> 8;
    }
    return samples;
}

std::vector<int16_t> Top16(const std::vector<int32_t>& samples) {
    std::vector<int16_t> top(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        top[i] = int16_t(samples[i] >> 8);
    return top;
}

long DifferingSamples(const std::vector<int32_t>& got, const std::vector<int32_t>& ref,
                      const PcmSegment& s, int channels) {
    long differing = 0;
    for (long i = 0; i < s.frames * channels; ++i)
        differing += got[s.gotStart * channels + i] != ref[s.refStart * channels + i];
    return differing;
}
