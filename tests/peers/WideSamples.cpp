#include "WideSamples.h"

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
