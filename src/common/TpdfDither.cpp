#include "TpdfDither.h"

int TpdfDither::Uniform() {
    // A 32-bit linear congruential generator; its top bits are the well-mixed ones.
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 24);
}

std::int16_t TpdfDither::Sample(std::int32_t value) {
    // Two uniform parts make a triangle from -255 to 255 (just under a 16-bit step each way),
    // centred on the sample; +128 rounds to the nearest 16-bit step. The offset keeps the sum
    // positive, so the shift is a floor for every sample.
    constexpr std::int32_t offset = 0x800000 + 0x100;
    const std::int32_t dithered = value + Uniform() + Uniform() - 255 + 128 + offset;
    std::int32_t rounded = (dithered >> 8) - (offset >> 8);
    if (rounded > 32767)
        rounded = 32767;
    if (rounded < -32768)
        rounded = -32768;
    return static_cast<std::int16_t>(rounded);
}

int TpdfDither::To16(const std::uint8_t* in, int count, std::uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        const std::int16_t sample = Sample(ReadSample24(in + 3 * i));
        out[2 * i] = static_cast<std::uint8_t>(sample);
        out[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8);
    }
    return 2 * (count > 0 ? count : 0);
}
