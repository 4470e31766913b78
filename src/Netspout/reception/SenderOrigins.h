// The senders whose datagrams the datagram order may hold, each named by a number of its own:
// the order tells sources apart by that number and hands it back with each datagram it lets go
// on, so that the sender rule locks onto the sender of the datagram that revealed the stream,
// not onto the one whose datagram came last. The worker's alone.
#pragma once

#include "OneSenderRule.h"

#include <cstdint>

class SenderOrigins {
public:
    // Several senders send at once only before detection, and then each datagram waits a hold
    // at most: a few are kept, the one named longest ago making room for a new one.
    static constexpr int Kept = 8;

    // The number of id's sender (address and port), a new one for a sender not kept.
    std::uint64_t OriginOf(const SenderId& id);
    // The sender named origin; false (id untouched) when it is no longer kept.
    bool SenderOf(std::uint64_t origin, SenderId* id) const;

private:
    struct Entry {
        std::uint64_t origin = 0;
        SenderId id;
    };
    Entry entries[Kept];
    int count = 0;
    std::uint64_t named = 0;
};
