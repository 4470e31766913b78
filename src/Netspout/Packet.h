// One received datagram (or its tail from a frame header on), as the queue holds it.
#pragma once

#include <windows.h>

class Packet {
public:
    // Copies length bytes; when the copy cannot be allocated the packet holds none
    // (GetByteCount answers 0).
    Packet(const BYTE* bytes, DWORD length);
    virtual ~Packet();
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    // Copies every byte to destination, which must hold GetByteCount() bytes; 0 when
    // destination is null or the packet is empty.
    DWORD CopyTo(BYTE* destination) const;
    DWORD GetByteCount() const { return length; }

private:
    BYTE* data = nullptr;
    DWORD length = 0;
};
