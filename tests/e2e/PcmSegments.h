// Cuts a decode into the stretches of a reference decode that it reproduces: a clean play is
// one stretch from the start, a gap or a repeat breaks it in two, and a pause leaves a prefix
// and then a later stretch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PcmSegment {
    long gotStart; // frame in the decode
    long refStart; // frame in the reference
    long frames;   // length of the stretch where every sample is within the tolerance
    int maxDiff;   // largest sample difference inside it
};

// got and ref are interleaved 16-bit samples of the same channel count. Stretches shorter
// than minFrames are not reported (a few junk frames can match by chance).
std::vector<PcmSegment> FindSegments(const std::vector<int16_t>& got,
                                     const std::vector<int16_t>& ref, int channels, int tolerance,
                                     long minFrames);

std::string Describe(const std::vector<PcmSegment>& segments, int sampleRate);
