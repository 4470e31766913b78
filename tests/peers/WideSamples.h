// 24-bit samples as WAV files and raw fixtures hold them (3 bytes, little-endian), their top 16
// bits (by which FindSegments aligns a decode to its reference), and the check at full width.
#pragma once

#include "PcmSegments.h"

#include <cstdint>
#include <vector>

// Interleaved 24-bit little-endian samples, sign-extended.
std::vector<int32_t> Samples24(const std::vector<uint8_t>& bytes);
std::vector<int16_t> Top16(const std::vector<int32_t>& samples);
// The samples of the segment that differ from the reference at full width.
long DifferingSamples(const std::vector<int32_t>& got, const std::vector<int32_t>& ref,
                      const PcmSegment& s, int channels);
