// The senders behind the origins that the datagram order tells datagrams apart by: each sender
// (address of either family and port) seen is given a 64-bit number of its own, which the order
// carries with its datagrams and gives back with them. Bounded: the senders used last are
// kept; one not used for longer than SenderOrigins::Size others were is forgotten, and its
// number then names no sender. The worker's alone.
#pragma once

#include "OneSenderRule.h"

#include <cstdint>

class SenderOrigins {
public:
    static constexpr int Size = 32;

    // The number of id's sender (its SSRC aside: the order tells those apart itself).
    std::uint64_t OriginOf(const SenderId& id);
    // The sender of origin (its SSRC unset); an empty one when it was forgotten.
    SenderId SenderOf(std::uint64_t origin) const;

private:
    struct Entry {
        std::uint64_t origin = 0; // 0: free
        SenderId id;
        std::uint64_t lastUse = 0;
    };

    Entry entries[Size];
    std::uint64_t nextOrigin = 1;
    std::uint64_t uses = 0;
};
