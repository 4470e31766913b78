// G.711's two companding laws (mu-law for payload type 0, A-law for 8): each 8-bit code stands
// for one linear sample, read here as a 16-bit one by table.
#pragma once

#include <cstdint>

std::int16_t MuLawSample(std::uint8_t code);
std::int16_t ALawSample(std::uint8_t code);

// n codes into n 16-bit samples.
void DecodeMuLaw(const std::uint8_t* codes, int n, std::int16_t* samples);
void DecodeALaw(const std::uint8_t* codes, int n, std::int16_t* samples);
