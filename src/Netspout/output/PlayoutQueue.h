// The playout queue between the receive worker and the output pin's streaming thread: the
// packets, the hand-off of a waiting taker, and the stopped state. What it holds is measured
// at the byte rate that StreamRateMeter reads from the frames; when it delivers is
// PlayoutPolicy's to say. When it is full the arriving packet is kept and those queued just
// before it give way.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "Packet.h"
#include "PlayoutPolicy.h"
#include "StreamRateMeter.h"
#include "streams.h"

// The queue's time: millisecond ticks that wrap like GetTickCount's, which is the real one.
using TickClock = std::uint32_t (*)();

// What the queue holds and does, copied at one moment.
struct PlayoutStatus {
    bool stopped;
    // Stream time queued, the refill mark in use and the limit.
    std::uint32_t levelMs;
    std::uint32_t markMs;
    std::uint32_t limitMs;
    std::uint64_t markBytes;
    std::uint64_t limitBytes;
    // The byte rate the durations are measured at: the running average once trusted.
    std::uint32_t bytesPerSec;
    // The byte rate the status shows (StreamRateMeter::ShownBytesPerSec): 0 while a variable
    // rate has no settled average.
    std::uint32_t shownBytesPerSec;
    // Since the last Start: PlayoutPolicy::UnderrunCount, and the packets that gave way to
    // newer ones (a packet longer than the whole limit counts itself).
    int underruns;
    int dropped;
    int buffered;
};

class PlayoutQueue {
public:
    explicit PlayoutQueue(TickClock clock = SystemTicks) : clock(clock) {}
    PlayoutQueue(const PlayoutQueue&) = delete;
    PlayoutQueue& operator=(const PlayoutQueue&) = delete;

    static std::uint32_t SystemTicks() { return GetTickCount(); }

    // False when the refill event could not be made; nothing else may then be called.
    bool IsReady() const { return refillReady.Valid(); }

    // Takes ownership: S_OK, or E_OUTOFMEMORY for null (the packet of a failed allocation).
    // A stopped queue refuses the packet (S_FALSE): what arrives between a Stop and the next
    // Start would be stale by the time it played.
    HRESULT Push(std::unique_ptr<Packet> packet);

    // Answers the oldest packet (S_OK), waiting while the queue refills, or S_FALSE when the
    // queue is stopped (or stops meanwhile) with nothing in it. wait(event, ms) is called
    // whenever the taker has to wait, with the event that the refill or a stop sets and the
    // longest it should wait before looking again: it answers true to look again, false to
    // give up (S_FALSE).
    template <class Wait> HRESULT Take(std::unique_ptr<Packet>* packet, Wait&& wait);
    HRESULT Take(std::unique_ptr<Packet>* packet) {
        return Take(packet, [](CAMEvent& event, DWORD ms) {
            event.Wait(ms);
            return true;
        });
    }

    // Pause or run: packets are taken from now on, the counts start again from 0 and what is
    // queued stays.
    void Start();
    // Stop: frees every packet, refuses new ones until the next Start, ends a waiting Take and
    // gives the refill mark back its configured value.
    void Stop();

    // A new stream: PlayoutPolicy::SetStreamRate, and the running average starts again.
    void SetStreamRate(DWORD nominalBytesPerSec);
    // How the average is measured from the packets pushed: samplesPerPacket 0 walks their MPEG
    // audio headers; otherwise each packet is one frame of that many samples at sampleRate
    // (AAC). Kept across SetStreamRate, which a connection's type also calls.
    void MeasureAsFrames(DWORD sampleRate, DWORD samplesPerPacket);
    // PlayoutPolicy::SetLatency.
    void SetLatency(DWORD markMs);

    PlayoutStatus Status();
    // True while a Take waits for the refill (or for the queue to stop).
    bool IsTakerWaiting();

private:
    bool TakeLocked(std::unique_ptr<Packet>* packet, bool waited);

    const TickClock clock;
    // Guards everything below but the event; the worker and the streaming thread meet only
    // here. A leaf: nothing else is taken under it.
    CCritSec lock;
    std::deque<std::unique_ptr<Packet>> packets;
    std::uint64_t queuedBytes = 0;
    StreamRateMeter meter;
    DWORD frameRate = 0;
    DWORD frameSamples = 0;
    PlayoutPolicy policy;
    // Set for a waiting Take when the refill is complete or the queue is stopped. Only a wait
    // that has been announced (takerWaiting) is signalled, so pushes that nobody waits for make
    // no system call.
    CAMEvent refillReady;
    bool takerWaiting = false;
    bool stopped = true;
    int dropped = 0;
};

template <class Wait> HRESULT PlayoutQueue::Take(std::unique_ptr<Packet>* packet, Wait&& wait) {
    packet->reset();
    for (bool waited = false;; waited = true) {
        DWORD waitMs = INFINITE;
        {
            CAutoLock held(&lock);
            if (waited && stopped) {
                takerWaiting = false;
                return S_FALSE;
            }
            if (TakeLocked(packet, waited))
                return S_OK;
            // Empty and stopped: nothing will come until the next Start.
            if (stopped)
                return S_FALSE;
            if (!waited)
                policy.RanDry(clock());
            takerWaiting = true;
            waitMs = policy.WaitMs(packets.empty(), clock());
        }
        // A wake-up may be stale (a refill that an earlier interrupted wait left set): the loop
        // looks again under the lock.
        if (!wait(refillReady, waitMs)) {
            CAutoLock held(&lock);
            takerWaiting = false;
            return S_FALSE;
        }
    }
}
