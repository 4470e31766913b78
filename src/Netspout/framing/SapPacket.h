// One SAP packet (RFC 2974): an announcement or deletion of a session, its origin and message
// identifier hash, and its payload, the session description (inflated when it came
// compressed). Plain code on bytes from anyone on the network: a packet that breaks a rule or
// a bound is refused whole.
#pragma once

#include <cstdint>

// The most bytes of a description an announcement may carry, inflated.
constexpr int SapMaxDescription = 4096;

enum class SapVerdict {
    Announcement,
    Deletion,
    Encrypted, // ignored: it names nothing a listener without the key could play
    Malformed,
    Oversized,
};

struct SapPacket {
    bool ip6 = false;
    std::uint8_t origin[16] = {}; // IPv4 in the first four bytes, network order
    std::uint16_t hash = 0;
    // The description: its bytes (in the packet, or in the buffer given) and length.
    const std::uint8_t* description = nullptr;
    int length = 0;
};

// Reads the n bytes of datagram; a compressed payload is inflated into buffer
// (SapMaxDescription bytes). out is filled for an announcement or a deletion only.
SapVerdict ReadSapPacket(const std::uint8_t* datagram, int n, std::uint8_t* buffer, SapPacket* out);
