// A packet that counts how many of its kind are alive, to see who frees queued packets.
#pragma once

#include "Packet.h"

#include <atomic>

class CountedPacket : public Packet {
public:
    CountedPacket(const BYTE* bytes, DWORD length) : Packet(bytes, length) { ++alive; }
    ~CountedPacket() override { --alive; }
    static std::atomic<int> alive;
};

// A packet whose single byte tells it apart.
inline CountedPacket* Tagged(BYTE tag) {
    return new CountedPacket(&tag, 1);
}

inline BYTE TagOf(const Packet* p) {
    BYTE tag = 0;
    return p && p->GetByteCount() == 1 && p->CopyTo(&tag) == 1 ? tag : 0xEE;
}
