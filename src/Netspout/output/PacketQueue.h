// The packet queue between the receive worker and the output pin's streaming thread, sized in
// stream time: its limit and its refill mark are durations, held as the stream's bytes at its
// running average byte rate, whatever the packets' sizes. When it is full the arriving packet
// is kept and those queued just before it give way; after it has run dry a taker waits until it
// holds the refill mark again, or until the stream has been silent for a second (its end: what
// is queued is delivered).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "Packet.h"
#include "StreamRateMeter.h"
#include "streams.h"

class PacketQueue {
public:
    static constexpr DWORD defaultMarkMs = 3000;
    static constexpr DWORD defaultLimitMs = 6000;
    static constexpr DWORD minLatencyMs = 200;
    static constexpr DWORD maxLatencyMs = 6000;
    // A taker waiting for the refill takes what is queued after this long without a push.
    static constexpr DWORD endOfStreamMs = 1000;
    // The limit before any stream rate is known.
    static constexpr std::uint64_t unknownRateLimitBytes = 64 * Packet::MaxBytes;

    PacketQueue() = default;
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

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

    // Pause or run: packets are taken from now on, the dropped count starts again from 0 and
    // what is queued stays.
    void Start();
    // Stop: frees every packet, refuses new ones until the next Start, ends a waiting Take and
    // gives the refill mark back its configured value.
    void Stop();

    // A new stream: its nominal byte rate (from its first frame) serves until the running
    // average has enough frames; 0 makes the limit 0 and the mark one packet.
    void SetStreamRate(DWORD nominalBytesPerSec);
    // The refill mark in milliseconds (clamped to minLatencyMs..maxLatencyMs); the limit is
    // defaultLimitMs or twice the mark, whichever is longer.
    void SetLatency(DWORD markMs);

    // The byte rate the durations are measured at: the running average once trusted.
    DWORD AverageBytesPerSec();
    DWORD MarkMs() const { return markMs; }
    DWORD LimitMs() const { return limitMs; }
    std::uint64_t LimitBytes();
    std::uint64_t MarkBytes();
    // Stream time queued, in milliseconds.
    DWORD LevelMs();
    int DroppedCount() const { return dropped; }
    // Times the queue ran dry while the stream went on and the taker took it no faster than it
    // plays (an output filling its own buffer drains any reserve at once: no underrun), since
    // the last Start.
    int UnderrunCount() const { return underruns; }
    int BufferedCount();
    bool IsStopped() const { return stopped; }
    // True while a Take waits for the refill (or for the queue to stop).
    bool IsTakerWaiting();

private:
    // Under the lock.
    DWORD RateLocked() const;
    std::uint64_t LimitBytesLocked() const;
    std::uint64_t MarkBytesLocked() const;
    // Under the lock: the oldest packet into *packet when the taker may have it.
    bool TakeLocked(std::unique_ptr<Packet>* packet, bool waited);
    // Under the lock: how long a waiting taker sleeps before it looks again.
    DWORD WaitMsLocked() const;
    // Under the lock: the queue ran dry; a short mark grows by half (up to the limit).
    void UnderrunLocked();

    // Guards everything below but the atomics; the worker and the streaming thread meet only
    // here.
    CCritSec lock;
    std::deque<std::unique_ptr<Packet>> packets;
    std::uint64_t queuedBytes = 0;
    StreamRateMeter meter;
    bool rateKnown = false;
    DWORD nominalRate = 0;
    DWORD lastPushTick = 0;
    // Something was taken since the last Start or since the queue last ran dry; since when,
    // and how many bytes.
    bool delivering = false;
    DWORD deliveringSince = 0;
    std::uint64_t deliveredBytes = 0;
    // The delivery began with a completed refill (not with what was queued before the first).
    bool afterRefill = false;
    // Set for a waiting Take when the refill is complete or the queue is stopped. Only a wait
    // that has been announced (takerWaiting) is signalled, so pushes that nobody waits for make
    // no system call.
    CAMEvent refillReady;
    bool takerWaiting = false;
    DWORD configuredMarkMs = defaultMarkMs;
    std::atomic<DWORD> markMs{defaultMarkMs};
    std::atomic<DWORD> limitMs{defaultLimitMs};
    std::atomic<bool> stopped{true};
    std::atomic<int> dropped{0};
    std::atomic<int> underruns{0};
};

template <class Wait> HRESULT PacketQueue::Take(std::unique_ptr<Packet>* packet, Wait&& wait) {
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
                UnderrunLocked();
            takerWaiting = true;
            waitMs = WaitMsLocked();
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
