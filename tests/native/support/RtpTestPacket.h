// An RTP packet as a test sends it: version 2, no CSRC, no extension; type carries the marker
// bit in its top bit (type | 0x80).
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> Rtp(int type, int sequence, std::uint32_t timestamp,
                                     const std::vector<std::uint8_t>& payload,
                                     std::uint32_t ssrc = 0x11223344) {
    std::vector<std::uint8_t> p = {0x80,
                                   static_cast<std::uint8_t>(type),
                                   static_cast<std::uint8_t>(sequence >> 8),
                                   static_cast<std::uint8_t>(sequence),
                                   static_cast<std::uint8_t>(timestamp >> 24),
                                   static_cast<std::uint8_t>(timestamp >> 16),
                                   static_cast<std::uint8_t>(timestamp >> 8),
                                   static_cast<std::uint8_t>(timestamp),
                                   static_cast<std::uint8_t>(ssrc >> 24),
                                   static_cast<std::uint8_t>(ssrc >> 16),
                                   static_cast<std::uint8_t>(ssrc >> 8),
                                   static_cast<std::uint8_t>(ssrc)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}
