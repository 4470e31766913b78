// The senders' numbers for the datagram order.
#include "SenderOrigins.h"

std::uint64_t SenderOrigins::OriginOf(const SenderId& id) {
    for (int i = 0; i < count; ++i)
        if (entries[i].id.address == id.address && entries[i].id.port == id.port)
            return entries[i].origin;
    // Numbers only grow, so the entry named longest ago has the smallest.
    int slot = 0;
    if (count < Kept)
        slot = count++;
    else
        for (int i = 1; i < Kept; ++i)
            if (entries[i].origin < entries[slot].origin)
                slot = i;
    entries[slot].origin = ++named;
    entries[slot].id.address = id.address;
    entries[slot].id.port = id.port;
    return named;
}

bool SenderOrigins::SenderOf(std::uint64_t origin, SenderId* id) const {
    for (int i = 0; i < count; ++i)
        if (entries[i].origin == origin) {
            id->address = entries[i].id.address;
            id->port = entries[i].id.port;
            return true;
        }
    return false;
}
