// The packet queue between the receive worker and the streaming thread: bounded, drops the
// newest packet when full, and refills to half its limit whenever it has run dry.
#include "DatagramOutputPin.h"

#include "Packet.h"

HRESULT DatagramOutputPin::PushPacket(Packet* packet) {
    if (!packet)
        return E_OUTOFMEMORY;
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
    return S_OK;
}

HRESULT DatagramOutputPin::TakePacket(Packet** packet, bool answerCommands) {
    *packet = nullptr;
    // Looking for a command costs a call into the system each time: every 10 ms is prompt
    // enough for a run or pause and keeps a long refill wait cheap.
    constexpr int commandCheckEvery = 10;
    int sleeps = 0;
    for (bool waited = false;; waited = true) {
        {
            CAutoLock lock(&queueLock);
            if (waited && stopped)
                return S_FALSE;
            // Without a bit rate the limit gives no refill threshold: wait for one packet.
            const int threshold = limit / 2 > 0 ? limit / 2 : 1;
            const int count = packets.GetCount();
            if (waited ? count >= threshold : count > 0) {
                *packet = packets.RemoveAt(0);
                return S_OK;
            }
        }
        if (answerCommands && sleeps % commandCheckEvery == 0)
            AnswerPendingCommand();
        Sleep(1);
        ++sleeps;
    }
}

void DatagramOutputPin::FlushPackets() {
    CAutoLock lock(&queueLock);
    stopped = true;
    while (packets.GetCount() > 0)
        delete packets.RemoveAt(0);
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
