// Finds the transport packets in datagrams cut anywhere: the sync byte at every 188th byte,
// confirmed over several packets before the first one is handed on, and again at the start of
// the packet after each one (or the datagram ending where it ends), so that a packet spliced
// from the pieces around a lost datagram is not taken for one.
#pragma once

#include "TsPacket.h"

#include <cstdint>

class TsPacketSink {
public:
    // packet: TsPacketSize bytes starting with the sync byte, valid during the call.
    virtual void OnTsPacket(const std::uint8_t* packet) = 0;

protected:
    ~TsPacketSink() = default;
};

class TsPacketSync {
public:
    // Sync bytes in a row, 188 bytes apart, that lock the alignment.
    static constexpr int ConfirmPackets = 4;

    // One datagram of n bytes; each whole packet it completes goes to sink, in order.
    void Push(const std::uint8_t* data, int n, TsPacketSink& sink);

    bool Locked() const { return locked; }
    // How often a lock was lost since the last Reset.
    long SyncLosses() const { return syncLosses; }
    void Reset();

private:
    static constexpr int Capacity = (ConfirmPackets + 1) * TsPacketSize;

    void Drain(bool datagramEnd, TsPacketSink& sink);
    int FindLock(int from) const;

    // Bytes not yet handed on: at most a packet and the one byte that confirms it while locked,
    // or the bytes still to be searched while not.
    std::uint8_t carry[Capacity];
    int carryLength = 0;
    bool locked = false;
    long syncLosses = 0;
};
