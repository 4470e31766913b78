// An IPv4 address a.b.c.d in host byte order, as the address code holds it.
#pragma once

#include <cstdint>

constexpr std::uint32_t Quad(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a << 24 | b << 16 | c << 8 | d;
}
