// Inflation of zlib-wrapped deflate data (RFC 1950 and 1951), as compressed SAP announcements
// carry their session description. Plain code on bytes, for inputs from the network: every
// read is bounded by the input, every write by the output's size, and a stream that would
// grow past it is refused, so a small packet cannot ask for more than the output holds.
#pragma once

#include <cstdint>

enum class InflateResult { Done, Malformed, TooLarge };

// Inflates the n bytes of a zlib stream into out (size bytes), its length into *length.
InflateResult InflateZlib(const std::uint8_t* in, int n, std::uint8_t* out, int size, int* length);
