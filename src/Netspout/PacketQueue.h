// The packet queue between the receive worker and the output pin's streaming thread: bounded
// (the arriving packet is kept and the one queued just before it gives way when it is full),
// and after it has run dry a taker waits until it holds half its limit again.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>

#include "Packet.h"
#include "streams.h"

class PacketQueue {
public:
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
    // queue is stopped (or stops meanwhile) with nothing in it. wait is called whenever the
    // taker has to wait, with the event that the refill or a stop sets: it answers true to
    // look again, false to give up (S_FALSE).
    template <class Wait> HRESULT Take(std::unique_ptr<Packet>* packet, Wait&& wait);
    HRESULT Take(std::unique_ptr<Packet>* packet) {
        return Take(packet, [](CAMEvent& event) { return event.Wait() != FALSE; });
    }

    // Pause or run: packets are taken from now on, the dropped count starts again from 0 and
    // what is queued stays.
    void Start();
    // Stop: frees every packet, refuses new ones until the next Start and ends a waiting Take.
    void Stop();

    // Six seconds of packets of the largest size at the stream's nominal byte rate.
    void SetLimitFromFormat(DWORD avgBytesPerSec);

    int Limit() const { return limit; }
    int DroppedCount() const { return dropped; }
    int BufferedCount();
    bool IsStopped() const { return stopped; }
    // True while a Take waits for the refill (or for the queue to stop).
    bool IsTakerWaiting();

private:
    // Queued packets a waiting Take needs before it goes on.
    int RefillThreshold() const;
    // Under the lock: the oldest packet into *packet when the taker may have it.
    bool TakeLocked(std::unique_ptr<Packet>* packet, bool waited);

    // Guards packets and takerWaiting; the worker and the streaming thread meet only here.
    CCritSec lock;
    std::deque<std::unique_ptr<Packet>> packets;
    // Set for a waiting Take when the refill is complete or the queue is stopped. Only a wait
    // that has been announced (takerWaiting) is signalled, so pushes that nobody waits for make
    // no system call.
    CAMEvent refillReady;
    bool takerWaiting = false;
    std::atomic<bool> stopped{true};
    std::atomic<int> dropped{0};
    std::atomic<int> limit{64};
};

template <class Wait> HRESULT PacketQueue::Take(std::unique_ptr<Packet>* packet, Wait&& wait) {
    packet->reset();
    for (bool waited = false;; waited = true) {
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
            takerWaiting = true;
        }
        // A wake-up may be stale (a refill that an earlier interrupted wait left set): the loop
        // looks again under the lock.
        if (!wait(refillReady)) {
            CAutoLock held(&lock);
            takerWaiting = false;
            return S_FALSE;
        }
    }
}
