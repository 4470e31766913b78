// One received datagram (or a piece of it, from a frame header on), as the queue holds it.
#pragma once

#include <windows.h>

#include <memory>

#include "ContractValues.h"

class Packet {
public:
    // The bytes of one packet (and one sample downstream) at most: a longer datagram is
    // queued as several packets.
    static constexpr int MaxBytes = Contract::sampleSize;

    // A copy of length bytes, or null when it cannot be allocated or length is 0.
    static std::unique_ptr<Packet> Copy(const BYTE* bytes, int length);

    // Copies length bytes; when the copy cannot be allocated the packet holds none
    // (GetByteCount answers 0).
    Packet(const BYTE* bytes, DWORD length);
    virtual ~Packet() = default;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    // Copies every byte to destination, which must hold GetByteCount() bytes; 0 when
    // destination is null or the packet is empty.
    DWORD CopyTo(BYTE* destination) const;
    DWORD GetByteCount() const { return length; }
    // The packet's bytes (GetByteCount of them), null for an empty packet.
    const BYTE* Bytes() const { return data.get(); }

private:
    std::unique_ptr<BYTE[]> data;
    DWORD length = 0;
};
