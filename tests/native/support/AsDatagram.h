// A test's datagram as the framings take it: its bytes with their RTP header read, as the
// reception's worker reads each datagram it receives.
#pragma once

#include "Datagram.h"

#include <cstdint>
#include <vector>

inline Datagram AsDatagram(const std::vector<std::uint8_t>& bytes) {
    return ReadDatagram(bytes.data(), static_cast<int>(bytes.size()));
}
