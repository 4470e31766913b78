// Bitwise: sections are at most 1024 bytes and come a few times a second.
#include "Crc32Mpeg.h"

std::uint32_t Crc32Mpeg(const std::uint8_t* data, int length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}
