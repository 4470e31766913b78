// Packet: a heap copy of datagram bytes.
#include "Packet.h"

#include <cstring>
#include <new>

std::unique_ptr<Packet> Packet::Copy(const BYTE* bytes, int length) {
    if (length <= 0)
        return nullptr;
    std::unique_ptr<Packet> packet(new (std::nothrow) Packet(bytes, static_cast<DWORD>(length)));
    if (packet && packet->GetByteCount() != static_cast<DWORD>(length))
        packet.reset();
    return packet;
}

Packet::Packet(const BYTE* bytes, DWORD length) {
    if (!bytes || length == 0)
        return;
    data.reset(new (std::nothrow) BYTE[length]);
    if (!data)
        return;
    std::memcpy(data.get(), bytes, length);
    this->length = length;
}

DWORD Packet::CopyTo(BYTE* destination) const {
    if (!destination || !data)
        return 0;
    std::memcpy(destination, data.get(), length);
    return length;
}
