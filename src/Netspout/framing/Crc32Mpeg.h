// The CRC-32 that guards program-specific sections (polynomial 0x04C11DB7, no reflection, all
// ones at the start, no final inversion): a whole section with its CRC field sums to 0.
#pragma once

#include <cstdint>

std::uint32_t Crc32Mpeg(const std::uint8_t* data, int length);
