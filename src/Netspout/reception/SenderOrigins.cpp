// The order's origins, kept for the senders used last.
#include "SenderOrigins.h"

std::uint64_t SenderOrigins::OriginOf(const SenderId& id) {
    ++uses;
    Entry* oldest = &entries[0];
    for (Entry& e : entries) {
        if (e.origin != 0 && e.id.port == id.port && e.id.address == id.address) {
            e.lastUse = uses;
            return e.origin;
        }
        if (e.origin == 0 || (oldest->origin != 0 && e.lastUse < oldest->lastUse))
            oldest = &e;
    }
    oldest->origin = nextOrigin++;
    oldest->id = SenderId();
    oldest->id.address = id.address;
    oldest->id.port = id.port;
    oldest->lastUse = uses;
    return oldest->origin;
}

SenderId SenderOrigins::SenderOf(std::uint64_t origin) const {
    for (const Entry& e : entries)
        if (e.origin != 0 && e.origin == origin)
            return e.id;
    return SenderId();
}
