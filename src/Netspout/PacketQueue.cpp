// The packet queue between the receive worker and the streaming thread: bounded, drops the
// newest packet when full, and refills to half its limit whenever it has run dry.
#include "DatagramOutputPin.h"

#include "Packet.h"

int DatagramOutputPin::RefillThreshold() const {
    // Without a bit rate the limit gives no refill threshold: wait for one packet.
    return limit / 2 > 0 ? limit / 2 : 1;
}

HRESULT DatagramOutputPin::PushPacket(Packet* packet) {
    if (!packet)
        return E_OUTOFMEMORY;
    bool wake = false;
    {
        CAutoLock lock(&queueLock);
        const int count = packets.GetCount();
        if (count >= limit) {
            // The arriving packet is kept; the one that came just before it gives way.
            if (count > 0)
                delete packets.RemoveAt(count - 1);
            ++dropped;
        }
        if (!packets.Append(packet)) {
            delete packet;
            return E_OUTOFMEMORY;
        }
        if (takerWaiting && packets.GetCount() >= RefillThreshold()) {
            takerWaiting = false;
            wake = true;
        }
    }
    if (wake)
        refillReady.Set();
    return S_OK;
}

HRESULT DatagramOutputPin::TakePacket(Packet** packet, bool answerCommands) {
    *packet = nullptr;
    for (bool waited = false;; waited = true) {
        {
            CAutoLock lock(&queueLock);
            if (waited && stopped) {
                takerWaiting = false;
                return S_FALSE;
            }
            const int count = packets.GetCount();
            if (waited ? count >= RefillThreshold() : count > 0) {
                takerWaiting = false;
                *packet = packets.RemoveAt(0);
                return S_OK;
            }
            // Empty and stopped: nothing will come until the next Pause or Run.
            if (stopped)
                return S_FALSE;
            takerWaiting = true;
        }
        // A wake-up may be stale (a refill that a command's wake-up already took): the loop
        // looks again under the lock.
        if (!answerCommands) {
            refillReady.Wait();
        } else if (WaitForRequestOr(refillReady) && !AnswerPendingCommand()) {
            CAutoLock lock(&queueLock);
            takerWaiting = false;
            return S_FALSE;
        }
    }
}

void DatagramOutputPin::FlushPackets() {
    bool wake = false;
    {
        CAutoLock lock(&queueLock);
        stopped = true;
        while (packets.GetCount() > 0)
            delete packets.RemoveAt(0);
        wake = takerWaiting;
        takerWaiting = false;
    }
    if (wake)
        refillReady.Set();
}

void DatagramOutputPin::ResetForPause() {
    stopped = false;
    dropped = 0;
}

void DatagramOutputPin::ResetForRun() {
    stopped = false;
    dropped = 0;
}

// Six seconds of 1024-byte packets at the nominal bit rate.
void DatagramOutputPin::SetLimitFromFormat(DWORD avgBytesPerSec) {
    limit = static_cast<int>(static_cast<DWORD>(avgBytesPerSec * 6u) >> 10);
}

int DatagramOutputPin::GetBufferedCount() {
    CAutoLock lock(&queueLock);
    return packets.GetCount();
}

bool DatagramOutputPin::IsTakerWaiting() {
    CAutoLock lock(&queueLock);
    return takerWaiting;
}
