// 24-bit samples (read by WavFile.h's Samples24): their top 16 bits (by which FindSegments
// aligns a decode to its reference), and the check at full width.
#pragma once

#include "PcmSegments.h"
#include "WavFile.h"

#include <cstdint>
#include <vector>

std::vector<int16_t> Top16(const std::vector<int32_t>& samples);
// The samples of the segment that differ from the reference at full width.
long DifferingSamples(const std::vector<int32_t>& got, const std::vector<int32_t>& ref,
                      const PcmSegment& s, int channels);
