// Packet: a heap copy of datagram bytes.
#include "Packet.h"

#include <cstring>
#include <new>

Packet::Packet(const BYTE* bytes, DWORD length) {
    if (!bytes || length == 0)
        return;
    data = new (std::nothrow) BYTE[length];
    if (!data)
        return;
    std::memcpy(data, bytes, length);
    this->length = length;
}

Packet::~Packet() {
    delete[] data;
}

DWORD Packet::CopyTo(BYTE* destination) const {
    if (!destination || !data)
        return 0;
    std::memcpy(destination, data, length);
    return length;
}
