// The packet queue: pushes from the receive worker, takes from the streaming thread.
#include "PacketQueue.h"

#include <utility>

DWORD PacketQueue::RateLocked() const {
    const DWORD average = meter.AverageBytesPerSec();
    return average ? average : nominalRate;
}

std::uint64_t PacketQueue::LimitBytesLocked() const {
    if (!rateKnown)
        return unknownRateLimitBytes;
    return static_cast<std::uint64_t>(RateLocked()) * limitMs / 1000;
}

std::uint64_t PacketQueue::MarkBytesLocked() const {
    std::uint64_t mark = rateKnown ? static_cast<std::uint64_t>(RateLocked()) * markMs / 1000
                                   : unknownRateLimitBytes / 2;
    // A mark raised to the limit must stay reachable by whole packets.
    const std::uint64_t limit = LimitBytesLocked();
    if (limit > Packet::MaxBytes && mark > limit - Packet::MaxBytes)
        mark = limit - Packet::MaxBytes;
    // Without a rate the mark is one packet's first byte.
    return mark > 0 ? mark : 1;
}

HRESULT PacketQueue::Push(std::unique_ptr<Packet> packet) {
    if (!packet)
        return E_OUTOFMEMORY;
    bool wake = false;
    {
        CAutoLock held(&lock);
        if (stopped)
            return S_FALSE;
        const DWORD size = packet->GetByteCount();
        if (packet->Bytes())
            meter.Feed(packet->Bytes(), static_cast<int>(size));
        lastPushTick = GetTickCount();
        const std::uint64_t limit = LimitBytesLocked();
        if (queuedBytes + size > limit) {
            // The arriving packet is kept; those that came just before it give way.
            int gone = 0;
            while (!packets.empty() && queuedBytes + size > limit) {
                queuedBytes -= packets.back()->GetByteCount();
                packets.pop_back();
                ++gone;
            }
            dropped += gone > 0 ? gone : 1;
        }
        queuedBytes += size;
        packets.push_back(std::move(packet));
        if (takerWaiting && queuedBytes >= MarkBytesLocked()) {
            takerWaiting = false;
            wake = true;
        }
    }
    if (wake)
        refillReady.Set();
    return S_OK;
}

bool PacketQueue::TakeLocked(std::unique_ptr<Packet>* packet, bool waited) {
    if (packets.empty())
        return false;
    // After a second without a push the stream has ended (or paused): its tail plays.
    const bool silent = GetTickCount() - lastPushTick >= endOfStreamMs;
    if (waited && queuedBytes < MarkBytesLocked() && !silent)
        return false;
    takerWaiting = false;
    if (!delivering) {
        delivering = true;
        deliveringSince = GetTickCount();
        deliveredBytes = 0;
        afterRefill = waited;
    }
    deliveredBytes += packets.front()->GetByteCount();
    queuedBytes -= packets.front()->GetByteCount();
    *packet = std::move(packets.front());
    packets.pop_front();
    return true;
}

DWORD PacketQueue::WaitMsLocked() const {
    if (packets.empty())
        return endOfStreamMs;
    const DWORD since = GetTickCount() - lastPushTick;
    return since >= endOfStreamMs ? 1 : endOfStreamMs - since;
}

void PacketQueue::UnderrunLocked() {
    if (!delivering)
        return;
    delivering = false;
    // What was queued before the first refill (the datagrams that revealed the stream) runs dry
    // by design: the reserve is gathered after it.
    if (!afterRefill)
        return;
    // A stream that ended is no underrun.
    const DWORD now = GetTickCount();
    if (now - lastPushTick >= endOfStreamMs)
        return;
    // Nor is a taker faster than the stream plays: a larger reserve would not have lasted.
    const DWORD rate = RateLocked();
    const std::uint64_t elapsed = now - deliveringSince;
    if (rate && deliveredBytes * 1000 / rate > elapsed + elapsed / 10 + 100)
        return;
    ++underruns;
    if (configuredMarkMs < defaultMarkMs) {
        const DWORD raised = markMs + markMs / 2;
        markMs = raised < limitMs ? raised : limitMs.load();
    }
}

void PacketQueue::Start() {
    CAutoLock held(&lock);
    stopped = false;
    dropped = 0;
    underruns = 0;
    delivering = false;
}

void PacketQueue::Stop() {
    bool wake = false;
    {
        CAutoLock held(&lock);
        stopped = true;
        packets.clear();
        queuedBytes = 0;
        markMs = configuredMarkMs;
        wake = takerWaiting;
        takerWaiting = false;
    }
    if (wake)
        refillReady.Set();
}

void PacketQueue::SetStreamRate(DWORD nominalBytesPerSec) {
    CAutoLock held(&lock);
    rateKnown = true;
    nominalRate = nominalBytesPerSec;
    meter.Reset();
}

void PacketQueue::SetLatency(DWORD mark) {
    CAutoLock held(&lock);
    if (mark < minLatencyMs)
        mark = minLatencyMs;
    if (mark > maxLatencyMs)
        mark = maxLatencyMs;
    configuredMarkMs = mark;
    markMs = mark;
    limitMs = 2 * mark > defaultLimitMs ? 2 * mark : defaultLimitMs;
}

DWORD PacketQueue::AverageBytesPerSec() {
    CAutoLock held(&lock);
    return rateKnown ? RateLocked() : 0;
}

std::uint64_t PacketQueue::LimitBytes() {
    CAutoLock held(&lock);
    return LimitBytesLocked();
}

std::uint64_t PacketQueue::MarkBytes() {
    CAutoLock held(&lock);
    return MarkBytesLocked();
}

DWORD PacketQueue::LevelMs() {
    CAutoLock held(&lock);
    const DWORD rate = rateKnown ? RateLocked() : 0;
    return rate ? static_cast<DWORD>(queuedBytes * 1000 / rate) : 0;
}

int PacketQueue::BufferedCount() {
    CAutoLock held(&lock);
    return static_cast<int>(packets.size());
}

bool PacketQueue::IsTakerWaiting() {
    CAutoLock held(&lock);
    return takerWaiting;
}
