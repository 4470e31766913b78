// Bitwise: it runs over a few header bytes per frame.
#include "Crc16Mpeg.h"

std::uint16_t Crc16Mpeg(const std::uint8_t* data, int length) {
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}
