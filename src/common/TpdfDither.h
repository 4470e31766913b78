// 24-bit samples turned to 16 bits with triangular (TPDF) dither, for a path that carries only
// 16: the source's pin connected with its 16-bit type, and the plug-in behind an output that
// refuses 24 bits. Rounding alone would leave an error that follows the signal (distortion in
// quiet passages); dither of two uniform parts, each a 16-bit step wide, makes the error a
// noise whose mean and power are the same whatever the signal. The noise comes from a small
// generator with a fixed seed, so the same samples always turn out the same. Plain C++, no
// Windows header.
#pragma once

#include <cstdint>

class TpdfDither {
public:
    static constexpr std::uint32_t defaultSeed = 0x2545f491u;

    explicit TpdfDither(std::uint32_t seed = defaultSeed) : state(seed) {}
    // The noise starts again from seed: the stream that follows is not the one before.
    void Reseed(std::uint32_t seed = defaultSeed) { state = seed; }

    // A 24-bit sample (-8388608 to 8388607) as a 16-bit one: at most one step away from the
    // sample rounded to 16 bits, clipped at the ends of the range.
    std::int16_t Sample(std::int32_t value);
    // count packed 24-bit little-endian samples at in (3 bytes each) as 16-bit little-endian
    // ones at out (2 bytes each); out may be in itself, since each sample is read before its
    // place is written. Answers the bytes written.
    int To16(const std::uint8_t* in, int count, std::uint8_t* out);

private:
    // One uniform part of the dither: 0 to 255, in 24-bit units.
    int Uniform();

    std::uint32_t state;
};

// The 24-bit little-endian sample at bytes, sign extended.
inline std::int32_t ReadSample24(const std::uint8_t* bytes) {
    const std::uint32_t raw = bytes[0] | bytes[1] << 8 | static_cast<std::uint32_t>(bytes[2]) << 16;
    return static_cast<std::int32_t>(raw ^ 0x800000u) - 0x800000;
}
