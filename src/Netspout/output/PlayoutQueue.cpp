// The playout queue: pushes from the receive worker, takes from the streaming thread.
#include "PlayoutQueue.h"

#include <utility>

HRESULT PlayoutQueue::Push(std::unique_ptr<Packet> packet) {
    if (!packet)
        return E_OUTOFMEMORY;
    bool wake = false;
    {
        CAutoLock held(&lock);
        if (stopped)
            return S_FALSE;
        const DWORD size = packet->GetByteCount();
        if (packet->Bytes()) {
            if (frameSamples != 0)
                meter.CountFrame(static_cast<int>(size), frameRate, frameSamples);
            else
                meter.Feed(packet->Bytes(), static_cast<int>(size));
            policy.SetAverageRate(meter.AverageBytesPerSec());
        }
        const std::uint32_t now = clock();
        packet->times.arrivalTick = now;
        policy.Pushed(now);
        const std::uint64_t limit = policy.LimitBytes();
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
        if (takerWaiting && policy.RefillComplete(queuedBytes)) {
            takerWaiting = false;
            wake = true;
        }
    }
    if (wake)
        refillReady.Set();
    return S_OK;
}

bool PlayoutQueue::TakeLocked(std::unique_ptr<Packet>* packet, bool waited) {
    if (packets.empty())
        return false;
    Packet& front = *packets.front();
    const DWORD size = front.GetByteCount();
    const bool begins = !policy.Delivering();
    const std::uint32_t now = clock();
    if (!policy.Take(queuedBytes, size, waited, now))
        return false;
    front.times.queuedMs = now - front.times.arrivalTick;
    front.times.beginsDelivery = begins;
    takerWaiting = false;
    queuedBytes -= size;
    *packet = std::move(packets.front());
    packets.pop_front();
    return true;
}

void PlayoutQueue::Start() {
    CAutoLock held(&lock);
    stopped = false;
    dropped = 0;
    policy.Start();
}

void PlayoutQueue::Stop() {
    bool wake = false;
    {
        CAutoLock held(&lock);
        stopped = true;
        packets.clear();
        queuedBytes = 0;
        policy.Stop();
        wake = takerWaiting;
        takerWaiting = false;
    }
    if (wake)
        refillReady.Set();
}

void PlayoutQueue::SetStreamRate(DWORD nominalBytesPerSec) {
    CAutoLock held(&lock);
    meter.Reset();
    policy.SetStreamRate(nominalBytesPerSec);
}

void PlayoutQueue::MeasureAsFrames(DWORD sampleRate, DWORD samplesPerPacket) {
    CAutoLock held(&lock);
    meter.Reset();
    frameRate = sampleRate;
    frameSamples = samplesPerPacket;
}

void PlayoutQueue::SetLatency(DWORD markMs) {
    CAutoLock held(&lock);
    policy.SetLatency(markMs);
}

PlayoutStatus PlayoutQueue::Status() {
    CAutoLock held(&lock);
    PlayoutStatus status;
    status.stopped = stopped;
    status.levelMs = policy.LevelMs(queuedBytes);
    status.markMs = policy.MarkMs();
    status.limitMs = policy.LimitMs();
    status.markBytes = policy.MarkBytes();
    status.limitBytes = policy.LimitBytes();
    status.bytesPerSec = policy.BytesPerSec();
    status.shownBytesPerSec = meter.ShownBytesPerSec(status.bytesPerSec);
    status.underruns = policy.UnderrunCount();
    status.dropped = dropped;
    status.buffered = static_cast<int>(packets.size());
    return status;
}

bool PlayoutQueue::IsTakerWaiting() {
    CAutoLock held(&lock);
    return takerWaiting;
}
