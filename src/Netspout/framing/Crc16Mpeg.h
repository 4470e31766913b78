// The CRC-16 that guards MPEG audio headers, ADTS among them (polynomial 0x8005, no reflection,
// all ones at the start, no final inversion).
#pragma once

#include <cstdint>

std::uint16_t Crc16Mpeg(const std::uint8_t* data, int length);
