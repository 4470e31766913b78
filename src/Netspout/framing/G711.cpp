// The G.711 expansion: a code's segment (three bits) doubles the step of its quantisation
// interval (four bits); the code's sample is the middle of its interval. The laws' 14-bit
// (mu-law) and 13-bit (A-law) samples are shifted up to 16 bits.
#include "G711.h"

#include <array>

namespace {

constexpr int SignBit = 0x80;
constexpr int SegmentShift = 4;
constexpr int SegmentMask = 0x70;
constexpr int StepMask = 0x0F;
// Mu-law's offset of 33 (in 14-bit units), four times as large in 16 bits.
constexpr int MuLawBias = 0x84;
// A-law inverts every other bit on the line.
constexpr int ALawInversion = 0x55;

constexpr std::int16_t ExpandMuLaw(std::uint8_t code) {
    const int bits = ~code & 0xFF;
    const int segment = (bits & SegmentMask) >> SegmentShift;
    const int magnitude = ((((bits & StepMask) << 3) + MuLawBias) << segment) - MuLawBias;
    return static_cast<std::int16_t>((bits & SignBit) ? -magnitude : magnitude);
}

constexpr std::int16_t ExpandALaw(std::uint8_t code) {
    const int bits = code ^ ALawInversion;
    const int segment = (bits & SegmentMask) >> SegmentShift;
    int magnitude = (bits & StepMask) << 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return static_cast<std::int16_t>((bits & SignBit) ? magnitude : -magnitude);
}

template <std::int16_t (*Expand)(std::uint8_t)>
constexpr std::array<std::int16_t, 256> MakeTable() {
    std::array<std::int16_t, 256> table{};
    for (int code = 0; code < 256; ++code)
        table[code] = Expand(static_cast<std::uint8_t>(code));
    return table;
}

constexpr std::array<std::int16_t, 256> MuLawTable = MakeTable<ExpandMuLaw>();
constexpr std::array<std::int16_t, 256> ALawTable = MakeTable<ExpandALaw>();

void Decode(const std::array<std::int16_t, 256>& table, const std::uint8_t* codes, int n,
            std::int16_t* samples) {
    for (int i = 0; i < n; ++i)
        samples[i] = table[codes[i]];
}

} // namespace

std::int16_t MuLawSample(std::uint8_t code) {
    return MuLawTable[code];
}
std::int16_t ALawSample(std::uint8_t code) {
    return ALawTable[code];
}

void DecodeMuLaw(const std::uint8_t* codes, int n, std::int16_t* samples) {
    Decode(MuLawTable, codes, n, samples);
}

void DecodeALaw(const std::uint8_t* codes, int n, std::int16_t* samples) {
    Decode(ALawTable, codes, n, samples);
}
