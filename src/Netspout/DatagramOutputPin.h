// The source filter's only pin: delivers each queued datagram as one media sample, and holds
// the packet queue between the receive worker and its streaming thread.
#pragma once

#include <windows.h>

#include <atomic>

#include "ContractValues.h"
#include "PacketArray.h"
#include "streams.h"

class Packet;

class DatagramOutputPin : public CSourceStream {
public:
    DatagramOutputPin(HRESULT* phr, CSource* filter);
    // Frees every packet still queued.
    ~DatagramOutputPin() override;

    // Commands from the filter's Run, Pause and Stop.
    HRESULT RunStream();
    HRESULT PauseStream();
    HRESULT StopStream();

    // Packet queue. PushPacket takes ownership (E_OUTOFMEMORY for null, the packet of a failed
    // allocation). TakePacket waits while the queue refills: S_OK with the oldest packet, now
    // the caller's, or S_FALSE when the queue was stopped meanwhile. answerCommands: also answer
    // run and pause commands of the streaming thread while waiting; any other command ends the
    // wait with S_FALSE, so the streaming loop can take it.
    HRESULT PushPacket(Packet* packet);
    HRESULT TakePacket(Packet** packet, bool answerCommands = false);
    void FlushPackets();
    void ResetForPause();
    void ResetForRun();
    void SetLimitFromFormat(DWORD avgBytesPerSec);
    int GetBufferedCount();
    int GetDroppedCount() const { return dropped; }
    int GetLimit() const { return limit; }
    bool IsQueueStopped() const { return stopped; }
    // True while a TakePacket waits for the refill (or for the queue to stop).
    bool IsTakerWaiting();

    static constexpr long BufferSize = Contract::sampleSize;
    static constexpr long DefaultBufferCount = 16;

    // CSourceStream overrides
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(CMediaType* type) override;
    using CSourceStream::GetMediaType;

    // CBasePin overrides
    HRESULT CheckMediaType(const CMediaType* type) override;

    // CBaseOutputPin overrides
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT DeliverEndOfStream() override;

private:
    // Streaming thread only: answers a pending run or pause so the command's caller returns
    // while delivery still waits. False when the pending command is one the loop must take.
    bool AnswerPendingCommand();
    // Queued packets a waiting TakePacket needs before it goes on.
    int RefillThreshold() const;

    PacketArray packets;
    CCritSec queueLock;
    // Set for a waiting TakePacket when the refill is complete or the queue is stopped. Only a
    // wait that has been announced (takerWaiting, under the queue lock) is signalled, so pushes
    // that nobody waits for make no system call.
    CAMEvent refillReady;
    bool takerWaiting = false;
    std::atomic<bool> stopped{true};
    std::atomic<int> dropped{0};
    std::atomic<int> limit{64};
};
