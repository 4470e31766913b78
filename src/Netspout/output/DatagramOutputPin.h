// The source filter's only pin: owns the playout queue between the reception's worker and its
// streaming thread, and delivers each queued packet as one media sample. The queue is driven
// through the pin alone: the filter starts it and sets its latency, the worker delivers into
// it (StreamTarget).
#pragma once

#include <windows.h>

#include "ContractValues.h"
#include "FramePacker.h"
#include "PlayoutQueue.h"
#include "Reception.h"
#include "streams.h"

#include <atomic>

class DatagramOutputPin : public CSourceStream, public StreamTarget, public IAMPushSource {
public:
    DatagramOutputPin(HRESULT* phr, CSource* filter);

    DECLARE_IUNKNOWN
    // Adds IAMPushSource (and IAMLatency) to what the base pin answers.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IAMLatency: what the queue gathers before it delivers.
    HRESULT STDMETHODCALLTYPE GetLatency(REFERENCE_TIME* latency) override;
    // IAMPushSource: a live source that does no rate matching of its own. The offsets are
    // kept for whoever asks; the samples carry no time stamps to apply them to.
    HRESULT STDMETHODCALLTYPE GetPushSourceFlags(ULONG* flags) override;
    HRESULT STDMETHODCALLTYPE SetPushSourceFlags(ULONG flags) override;
    HRESULT STDMETHODCALLTYPE SetStreamOffset(REFERENCE_TIME offset) override;
    HRESULT STDMETHODCALLTYPE GetStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT STDMETHODCALLTYPE GetMaxStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT STDMETHODCALLTYPE SetMaxStreamOffset(REFERENCE_TIME offset) override;

    // Commands from the filter's Run, Pause and Stop.
    HRESULT RunStream();
    HRESULT PauseStream();
    HRESULT StopStream();
    // The queue takes packets again (PlayoutQueue::Start) without a command to the streaming
    // thread: for a pause from running, when the thread may be held by a paused renderer.
    void StartPlayout() { queue.Start(); }
    // The refill mark in milliseconds (PlayoutPolicy::SetLatency).
    void SetLatency(DWORD markMs) { queue.SetLatency(markMs); }
    PlayoutStatus QueueStatus() { return queue.Status(); }

    // StreamTarget: the detected format's types become the pin's offer unless the pin is
    // connected (a connection keeps its type).
    bool AdoptStreamType(const MpegAudioFormat& format) override;
    void BeginStream() override {
        packer.Reset();
        queue.Start();
    }
    void DeliverStream(const BYTE* bytes, int length) override;

    static constexpr long BufferSize = Contract::sampleSize;
    static constexpr long DefaultBufferCount = 16;

    // CSourceStream overrides
    HRESULT FillBuffer(IMediaSample* sample) override;
    // The first offered type (the empty type before detection).
    HRESULT GetMediaType(CMediaType* type) override;
    // The detected stream's types in StreamFormat's order; before detection the empty type.
    HRESULT GetMediaType(int position, CMediaType* type) override;

    // CBasePin overrides
    // Audio of the payload subtype, or of MP3 unless the stream is of Layer I or II.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // The queue's limit follows the type's byte rate, wherever the type is set.
    HRESULT SetMediaType(const CMediaType* type) override;

    // CBaseOutputPin overrides
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT DeliverEndOfStream() override;

private:
    // Streaming thread only: answers a pending run or pause so the command's caller returns
    // while delivery still waits. False when the pending command is one the loop must take.
    bool AnswerPendingCommand();

    // White-box tests and the receiver bench drive the queue directly.
    friend class QueueProbe;
    PlayoutQueue queue;
    // The worker's: a Layer I or II stream goes in packets of whole frames (FramePacker), for
    // the decoder that takes it; Layer III in the pieces it came in.
    bool packFrames = false;
    FramePacker packer;
    // IAMPushSource's offsets, from any thread.
    std::atomic<REFERENCE_TIME> streamOffset{0};
    std::atomic<REFERENCE_TIME> maxStreamOffset{0};
    // The format the offer is built from (layer 0 before detection); under the state lock.
    MpegAudioFormat offered;
};
