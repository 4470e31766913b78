// The packet queue: pushes from the receive worker, takes from the streaming thread.
#include "PacketQueue.h"

#include "ContractValues.h"

#include <utility>

int PacketQueue::RefillThreshold() const {
    // Without a bit rate the limit gives no refill threshold: wait for one packet.
    return limit / 2 > 0 ? limit / 2 : 1;
}

HRESULT PacketQueue::Push(std::unique_ptr<Packet> packet) {
    if (!packet)
        return E_OUTOFMEMORY;
    bool wake = false;
    {
        CAutoLock held(&lock);
        if (stopped)
            return S_FALSE;
        if (static_cast<int>(packets.size()) >= limit) {
            // The arriving packet is kept; the one that came just before it gives way.
            if (!packets.empty())
                packets.pop_back();
            ++dropped;
        }
        packets.push_back(std::move(packet));
        if (takerWaiting && static_cast<int>(packets.size()) >= RefillThreshold()) {
            takerWaiting = false;
            wake = true;
        }
    }
    if (wake)
        refillReady.Set();
    return S_OK;
}

bool PacketQueue::TakeLocked(std::unique_ptr<Packet>* packet, bool waited) {
    const int count = static_cast<int>(packets.size());
    if (waited ? count < RefillThreshold() : count == 0)
        return false;
    takerWaiting = false;
    *packet = std::move(packets.front());
    packets.pop_front();
    return true;
}

void PacketQueue::Start() {
    CAutoLock held(&lock);
    stopped = false;
    dropped = 0;
}

void PacketQueue::Stop() {
    bool wake = false;
    {
        CAutoLock held(&lock);
        stopped = true;
        packets.clear();
        wake = takerWaiting;
        takerWaiting = false;
    }
    if (wake)
        refillReady.Set();
}

void PacketQueue::SetLimitFromFormat(DWORD avgBytesPerSec) {
    limit = static_cast<int>(static_cast<DWORD>(avgBytesPerSec * 6u) /
                             static_cast<DWORD>(Contract::sampleSize));
}

int PacketQueue::BufferedCount() {
    CAutoLock held(&lock);
    return static_cast<int>(packets.size());
}

bool PacketQueue::IsTakerWaiting() {
    CAutoLock held(&lock);
    return takerWaiting;
}
