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

// A packet of size bytes whose first byte tells it apart.
inline CountedPacket* Tagged(BYTE tag, DWORD size = 1) {
    BYTE bytes[Packet::MaxBytes] = {tag};
    return new CountedPacket(bytes, size <= sizeof bytes ? size : sizeof bytes);
}

inline BYTE TagOf(const Packet* p) {
    return p && p->GetByteCount() >= 1 && p->Bytes() ? p->Bytes()[0] : 0xEE;
}
