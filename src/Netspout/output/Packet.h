// One received datagram (or a piece of it, from a frame header on), as the queue holds it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "ContractValues.h"

// What the queue notes on a packet for the stamps of its sample: when it was pushed (the queue
// clock's ticks) and, once taken, how long it was queued and whether it begins a delivery (the
// first taken after a Start or after the queue ran dry).
struct PacketTimes {
    std::uint32_t arrivalTick = 0;
    std::uint32_t queuedMs = 0;
    bool beginsDelivery = false;
};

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

    // The queue's to write; read by the streaming thread once the packet is taken.
    PacketTimes times;

private:
    std::unique_ptr<BYTE[]> data;
    DWORD length = 0;
};
