// The source filter's only pin: owns the playout queue between the reception's worker and its
// streaming thread, and delivers each queued packet as one media sample. The queue is driven
// through the pin alone: the filter starts it and sets its latency, the worker delivers into
// it (StreamTarget).
#pragma once

#include <windows.h>

#include "AdtsFramer.h"
#include "ContractValues.h"
#include "FramePacker.h"
#include "IFormatChanges.h"
#include "PlayoutQueue.h"
#include "PlayoutStamps.h"
#include "Reception.h"
#include "TpdfDither.h"
#include "streams.h"

#include <atomic>
#include <memory>

class DatagramOutputPin : public CSourceStream,
                          public StreamTarget,
                          public IAMPushSource,
                          public IFormatChanges {
public:
    DatagramOutputPin(HRESULT* phr, CSource* filter);

    DECLARE_IUNKNOWN
    // Adds IAMPushSource (and IAMLatency) and IFormatChanges to what the base pin answers.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IAMLatency: what the queue gathers before it delivers.
    HRESULT STDMETHODCALLTYPE GetLatency(REFERENCE_TIME* latency) override;
    // IAMPushSource: a live source that does no rate matching of its own. The stream offset a
    // graph sets (SyncUsingStreamOffset) is the least offset the stamps keep (StampSample).
    HRESULT STDMETHODCALLTYPE GetPushSourceFlags(ULONG* flags) override;
    HRESULT STDMETHODCALLTYPE SetPushSourceFlags(ULONG flags) override;
    HRESULT STDMETHODCALLTYPE SetStreamOffset(REFERENCE_TIME offset) override;
    HRESULT STDMETHODCALLTYPE GetStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT STDMETHODCALLTYPE GetMaxStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT STDMETHODCALLTYPE SetMaxStreamOffset(REFERENCE_TIME offset) override;

    // IFormatChanges
    HRESULT STDMETHODCALLTYPE GetFormatChanges(LONG* changes) override;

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
    // A PCM stream is offered as MEDIASUBTYPE_PCM alone (a 24-bit one at 24 bits and beside
    // that at 16, PcmStreamType), in the pieces it came in cut at whole frames.
    bool AdoptPcmType(const PcmFormat& format) override;
    // An AAC stream is offered in its AacStreamType types; ADTS goes in packets of one whole
    // frame each, raw access units one to a packet as they came.
    bool AdoptAacType(const AacStream& stream) override;
    void BeginStream() override {
        packer.Reset();
        adtsFrames.Reset();
        queue.Start();
    }
    void DeliverStream(const BYTE* bytes, int length) override;
    // The offer follows the new format at once, connected or not; the packets from the one
    // that holds the byte at carry the new format to the streaming thread, which tells
    // downstream as it delivers the first of them it takes (FollowFormat). Packets keep their
    // cut: one per datagram up to Packet::MaxBytes, or for Layers I and II the packer's packets
    // of whole frames, from the first that starts with a header of the new format.
    void ChangeStreamType(const MpegAudioFormat& format, int at) override;

    static constexpr long BufferSize = Contract::sampleSize;
    static constexpr long DefaultBufferCount = 16;

    // The stamps keep at least this much more than the refill mark after a packet's arrival:
    // a delivery's first packet leaves the queue about a mark after it arrived, and the decoder
    // and the renderer still have to take it in.
    static constexpr REFERENCE_TIME stampMarginUnits = 5000000; // 500 ms

    // CSourceStream overrides
    HRESULT FillBuffer(IMediaSample* sample) override;
    // A run from stopped: the stream time begins again, and the stamps with it.
    HRESULT OnThreadStartPlay() override;
    // The first offered type (the empty type before detection).
    HRESULT GetMediaType(CMediaType* type) override;
    // The detected stream's types in StreamFormat's order; before detection the empty type.
    HRESULT GetMediaType(int position, CMediaType* type) override;

    // CBasePin overrides
    // Connects once more when the only refusal was a pause that the filter's stopped graph
    // left behind (StopWhereTheGraphStopped).
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    // Audio of MP3 for Layer III, of the payload subtype for Layers I and II (IsStreamType);
    // for PCM, a type the stream plays as (PcmTypeBits); for AAC one of the types offered
    // (IsAacStreamType).
    HRESULT CheckMediaType(const CMediaType* type) override;
    // The queue's limit follows the type's byte rate, wherever the type is set.
    HRESULT SetMediaType(const CMediaType* type) override;

    // CBaseOutputPin overrides
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT DeliverEndOfStream() override;

private:
    // Offers type unless the pin is connected; noteOffer records what was offered.
    template <typename NoteOffer> bool OfferType(CMediaType* type, NoteOffer noteOffer);
    // Worker: one packet into the queue, carrying queuedFormat; marked, it is the first of
    // pendingFormat, which it makes the queued format.
    void QueuePiece(const BYTE* bytes, int length, bool marked);
    // Worker: bytes of the stream as consecutive packets of at most Packet::MaxBytes.
    void QueueInPieces(const BYTE* bytes, int length);

    // A graph whose Run fails in its pause step stays stopped, and its Stop then calls no
    // filter: a filter it paused before the failure stays paused, and refuses to connect,
    // although the graph says that every filter is stopped. True when the filter was so left
    // behind and has now stopped itself. No lock held: the graph takes its own.
    bool StopWhereTheGraphStopped();
    // Streaming thread only: answers a pending run or pause so the command's caller returns
    // while delivery still waits. False when the pending command is one the loop must take.
    bool AnswerPendingCommand();
    // Streaming thread only: the sample about to carry bytes of format. A format other than
    // the one delivered before is a change, and is counted; a downstream pin that accepts the new
    // type (QueryAccept) gets it on the sample (IMediaSample::SetMediaType): the buffers are of the
    // largest packet whatever the format, so none need to grow. The connection's recorded type
    // stays the one it was made with.
    void FollowFormat(IMediaSample* sample, const MpegAudioFormat& format);
    // Streaming thread only: the sample's times from its packet's arrival (PlayoutStamps), its
    // length at the stream's byte rate, and its discontinuity where a new stretch starts.
    HRESULT StampSample(IMediaSample* sample, const Packet& packet);

    // What a decoder is opened for: a change of anything else (the bit rate, the stereo mode)
    // needs no new one.
    struct Decoding {
        DWORD sampleRate;
        WORD channels;
        int layer;
        bool operator==(const Decoding& o) const {
            return sampleRate == o.sampleRate && channels == o.channels && layer == o.layer;
        }
    };
    static Decoding DecodingOf(const MpegAudioFormat& format);
    // False for a type without a wave format block.
    static bool DecodingOf(const CMediaType& type, Decoding* decoding);

    // White-box tests and the receiver bench drive the queue directly.
    friend class QueueProbe;
    PlayoutQueue queue;
    // The worker's: a Layer I or II stream goes in packets of whole frames (FramePacker), for
    // the decoder that takes it; Layer III in the pieces it came in.
    bool packFrames = false;
    FramePacker packer;
    // The worker's: an ADTS stream goes in packets of one whole frame (AdtsFramer).
    bool frameAdts = false;
    AdtsFramer adtsFrames;
    // The worker's: the most bytes of one packet cut from the stream (whole frames of PCM).
    int pieceBytes = Packet::MaxBytes;
    // IAMPushSource's offsets, from any thread.
    std::atomic<REFERENCE_TIME> streamOffset{0};
    std::atomic<REFERENCE_TIME> maxStreamOffset{0};
    // The format the offer is built from (layer 0 before detection, and for PCM and AAC, whose
    // formats are offeredPcm when pcmOffered, offeredAac and its byte rate when aacOffered);
    // under the state lock.
    MpegAudioFormat offered;
    bool pcmOffered = false;
    PcmFormat offeredPcm;
    bool aacOffered = false;
    AacStream offeredAac;
    DWORD offeredAacRate = 0;
    // The worker's: the packet of the next DeliverStream that holds byte pendingAt is the first
    // of pendingFormat; queuedFormat is the format of the packets it queues.
    bool formatPending = false;
    int pendingAt = 0;
    MpegAudioFormat pendingFormat;
    std::shared_ptr<const MpegAudioFormat> queuedFormat;
    // The streaming thread's (set unknown with the connection's type, when no streaming thread
    // runs): what the samples delivered are of, unknown for the connection's type.
    Decoding decoding = {};
    bool decodingKnown = false;
    // The streaming thread's.
    PlayoutStamps stamps;
    // Set with the connection's type (no streaming thread runs): a 24-bit stream connected
    // with its 16-bit type, whose samples the streaming thread dithers as it delivers them.
    bool narrowTo16 = false;
    TpdfDither dither;
    // Changes delivered (IFormatChanges), written by the streaming thread.
    std::atomic<LONG> formatChanges{0};
};
