// L16 and L24 samples as RTP carries them (big-endian, two's complement) turned to the
// little-endian order of a wave format.
#pragma once

#include <cstdint>

// n bytes (whole samples: an odd last byte is left out) from network order into out, which may
// be in itself.
void L16ToLittleEndian(const std::uint8_t* in, int n, std::uint8_t* out);
// The same for 3-byte samples (a last piece of one or two bytes is left out).
void L24ToLittleEndian(const std::uint8_t* in, int n, std::uint8_t* out);
