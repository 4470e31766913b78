// The output pin: one queued packet per media sample, stamped from its arrival, in buffers of
// the largest packet.
#include "DatagramOutputPin.h"

#include "AacStreamType.h"
#include "ComPtr.h"
#include "PcmStreamType.h"
#include "StreamFormat.h"

#include <ComPtr.h>

#include <uuids.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A packet with the format its bytes are of. Every packet carries one, and the streaming thread
// compares it with the format it delivered last: a change shows on the first packet of the new
// format that the thread takes, also when the one that began it was freed before (by a Stop,
// or by a full queue giving way).
class FormatPacket : public Packet {
public:
    FormatPacket(const BYTE* bytes, DWORD length, std::shared_ptr<const MpegAudioFormat> format)
        : Packet(bytes, length), format(std::move(format)) {}
    const std::shared_ptr<const MpegAudioFormat> format;
};

// A copy of format for the packets to share; null when it cannot be allocated (those packets
// then tell no change).
std::shared_ptr<const MpegAudioFormat> SharedFormat(const MpegAudioFormat& format) {
    try {
        return std::make_shared<const MpegAudioFormat>(format);
    } catch (...) {
        return nullptr;
    }
}

// Whether the packet starts with a frame header of format's layer, rate and channels.
bool StartsWithFormat(const BYTE* bytes, int length, const MpegAudioFormat& format) {
    MpegHeaderFields fields;
    return length >= 4 && IsFrameSync(bytes) && ReadMpegHeader(bytes, &fields) &&
           fields.layer == format.layer && fields.sampleRate == format.wfx.nSamplesPerSec &&
           (fields.channelMode == 3 ? 1 : 2) == format.wfx.nChannels;
}

// Whether the downstream pin takes type on the next sample: IPinConnection's answer is about a
// change while running, QueryAccept's may also mean "after a reconnection".
bool Accepts(IPin* downstream, const CMediaType& type) {
    ComPtr<IPinConnection> dynamic;
    if (SUCCEEDED(dynamic.QueryFrom(downstream, IID_IPinConnection)))
        return dynamic->DynamicQueryAccept(&type) == S_OK;
    return downstream->QueryAccept(&type) == S_OK;
}

} // namespace

DatagramOutputPin::Decoding DatagramOutputPin::DecodingOf(const MpegAudioFormat& format) {
    return {format.wfx.nSamplesPerSec, format.wfx.nChannels, format.layer};
}

bool DatagramOutputPin::DecodingOf(const CMediaType& type, Decoding* decoding) {
    WAVEFORMATEX wfx;
    if (!type.Format() || type.FormatLength() < sizeof wfx)
        return false;
    std::memcpy(&wfx, type.Format(), sizeof wfx);
    int layer = 3;
    MPEG1WAVEFORMAT mpeg1;
    if (wfx.wFormatTag == WAVE_FORMAT_MPEG && type.FormatLength() >= sizeof mpeg1) {
        std::memcpy(&mpeg1, type.Format(), sizeof mpeg1);
        layer = mpeg1.fwHeadLayer == ACM_MPEG_LAYER1 ? 1 : 2;
    }
    *decoding = {wfx.nSamplesPerSec, wfx.nChannels, layer};
    return true;
}

// The pin's name is fixed on purpose: hosts find the pin by it (ContractValues.h).
DatagramOutputPin::DatagramOutputPin(HRESULT* phr, CSource* filter)
    : CSourceStream(TEXT("BrookSource output"), phr, filter, L"BrookSource output") {
    if (!queue.IsReady() && phr)
        *phr = E_OUTOFMEMORY;
}

HRESULT DatagramOutputPin::RunStream() {
    queue.Start();
    return static_cast<HRESULT>(CSourceStream::Run());
}

HRESULT DatagramOutputPin::PauseStream() {
    queue.Start();
    return static_cast<HRESULT>(CSourceStream::Pause());
}

HRESULT DatagramOutputPin::StopStream() {
    // The queue stops first: that ends a wait for the refill, so the thread can take the stop
    // command.
    queue.Stop();
    return static_cast<HRESULT>(CSourceStream::Stop());
}

// The lock keeps an enumeration of the pin's types from copying a half-replaced type. A
// connected pin keeps its type (the stream goes on in it); otherwise type is offered from now
// on, what was offered before is forgotten and noteOffer records the new offer.
template <typename NoteOffer>
bool DatagramOutputPin::OfferType(CMediaType* type, NoteOffer noteOffer) {
    CAutoLock lock(parentFilter->pStateLock());
    if (IsConnected())
        return true;
    if (FAILED(SetMediaType(type)))
        return false;
    offered = MpegAudioFormat();
    pcmOffered = false;
    aacOffered = false;
    noteOffer();
    // An enumerator made before this offer is out of date.
    IncrementTypeVersion();
    return true;
}

bool DatagramOutputPin::AdoptStreamType(const MpegAudioFormat& format) {
    CMediaType type;
    if (BuildStreamMediaType(format, 0, &type) != S_OK)
        return false;
    packFrames = format.layer != 3;
    frameAdts = false;
    pieceBytes = Packet::MaxBytes;
    queue.MeasureAsFrames(0, 0);
    queuedFormat = SharedFormat(format);
    return OfferType(&type, [&] { offered = format; });
}

bool DatagramOutputPin::AdoptPcmType(const PcmFormat& format) {
    CMediaType type;
    if (BuildPcmMediaType(format, 0, &type) != S_OK)
        return false;
    packFrames = false;
    frameAdts = false;
    queue.MeasureAsFrames(0, 0);
    // Packets of whole frames, so that a 16-bit connection's samples can be dithered in each.
    const int frameBytes = format.channels * PlayedSampleBytes(format);
    pieceBytes =
        frameBytes > 0 ? Packet::MaxBytes - Packet::MaxBytes % frameBytes : Packet::MaxBytes;
    // Its packets carry no format: a PCM stream has no change for the streaming thread to tell.
    queuedFormat = nullptr;
    return OfferType(&type, [&] {
        offeredPcm = format;
        pcmOffered = true;
    });
}

bool DatagramOutputPin::AdoptAacType(const AacStream& stream) {
    const DWORD bytesPerSec = AacNominalBytesPerSec(stream);
    CMediaType type;
    if (BuildAacMediaType(stream, bytesPerSec, 0, &type) != S_OK)
        return false;
    packFrames = false;
    frameAdts = stream.carriage == AacCarriage::Adts;
    pieceBytes = Packet::MaxBytes;
    // One access unit a packet: the core's frame of samples at the core's rate.
    queue.MeasureAsFrames(stream.config.coreRate, stream.config.samplesPerFrame);
    // The format the stream was detected in is the one it plays in: its packets tell no change.
    queuedFormat = nullptr;
    return OfferType(&type, [&] {
        offeredAac = stream;
        offeredAacRate = bytesPerSec;
        aacOffered = true;
    });
}

void DatagramOutputPin::DeliverStream(const BYTE* bytes, int length) {
    static_assert(FramePacker::MaxPacket == Packet::MaxBytes, "a packed packet is one sample");
    if (packFrames) {
        // The packer's packets hold whole frames of one format: the change rides the first
        // that starts with a header of the new one.
        packer.Push(bytes, length, [this](const BYTE* packet, int n) {
            QueuePiece(packet, n, formatPending && StartsWithFormat(packet, n, pendingFormat));
        });
        return;
    }
    if (frameAdts) {
        // A frame longer than a packet still goes, in consecutive packets.
        adtsFrames.Push(bytes, length,
                        [this](const BYTE* frame, int n) { QueueInPieces(frame, n); });
        return;
    }
    QueueInPieces(bytes, length);
}

void DatagramOutputPin::QueueInPieces(const BYTE* bytes, int length) {
    // A long datagram goes as consecutive packets, so the queue's limit and the samples
    // downstream keep their size.
    for (int at = 0; at < length; at += pieceBytes) {
        const int piece = length - at < pieceBytes ? length - at : pieceBytes;
        const bool marked = formatPending && at + piece > pendingAt;
        QueuePiece(bytes + at, piece, marked);
        if (marked)
            pendingAt = 0;
    }
}

void DatagramOutputPin::QueuePiece(const BYTE* bytes, int length, bool marked) {
    if (marked) {
        queuedFormat = SharedFormat(pendingFormat);
        formatPending = false;
    }
    std::unique_ptr<FormatPacket> packet(
        new (std::nothrow) FormatPacket(bytes, static_cast<DWORD>(length), queuedFormat));
    // Without its format the packet still plays; the next one tells a change.
    if (!packet || packet->GetByteCount() != static_cast<DWORD>(length)) {
        queue.Push(Packet::Copy(bytes, length));
        return;
    }
    queue.Push(std::move(packet));
}

void DatagramOutputPin::ChangeStreamType(const MpegAudioFormat& format, int at) {
    CMediaType type;
    if (BuildStreamMediaType(format, 0, &type) != S_OK)
        return;
    {
        CAutoLock lock(parentFilter->pStateLock());
        // Unconnected, the pin connects with the new type; connected, the connection's type
        // follows as the streaming thread delivers the change.
        if (!IsConnected() && FAILED(SetMediaType(&type)))
            return;
        offered = format;
        IncrementTypeVersion();
    }
    formatPending = true;
    pendingAt = at;
    pendingFormat = format;
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::GetFormatChanges(LONG* changes) {
    if (!changes)
        return E_POINTER;
    *changes = formatChanges.load();
    return S_OK;
}

void DatagramOutputPin::FollowFormat(IMediaSample* sample, const MpegAudioFormat& format) {
    // No state lock here: Stop holds it while it waits for this thread. The connection cannot
    // change while the thread runs, and only this thread reads the connection's type then.
    // A connection made after the change already has the new format: nothing changes for it.
    const Decoding now = DecodingOf(format);
    if (!decodingKnown)
        decodingKnown = DecodingOf(mt, &decoding);
    if (decodingKnown && now == decoding)
        return;
    decoding = now;
    decodingKnown = true;
    ++formatChanges;
    queue.SetStreamRate(format.wfx.nAvgBytesPerSec);
    IPin* downstream = GetConnected();
    if (!downstream)
        return;
    // The connection's subtype where the new layer may keep it (MP3 stays MP3 for Layer III).
    CMediaType type;
    for (int position = 0; BuildStreamMediaType(format, position, &type) == S_OK; ++position)
        if (*type.Subtype() == *mt.Subtype())
            break;
    if (IsStreamType(*type.Type(), *type.Subtype(), format.layer) && Accepts(downstream, type))
        sample->SetMediaType(&type);
}

bool DatagramOutputPin::AnswerPendingCommand() {
    Command command;
    if (!CheckRequest(&command))
        return true;
    if (command != CMD_RUN && command != CMD_PAUSE)
        return false;
    Reply(S_OK);
    return true;
}

HRESULT DatagramOutputPin::FillBuffer(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    // While the queue refills the thread still answers run and pause; any other command ends
    // the wait, so the streaming loop can take it.
    std::unique_ptr<Packet> packet;
    const HRESULT taken = queue.Take(&packet, [this](CAMEvent& refill, DWORD ms) {
        return !WaitForRequestOr(refill, ms) || AnswerPendingCommand();
    });
    if (taken == S_FALSE)
        return S_FALSE;
    const long size = sample->GetSize();
    if (size < 0 || packet->GetByteCount() > static_cast<DWORD>(size))
        return E_FAIL;
    const auto* of = dynamic_cast<const FormatPacket*>(packet.get());
    if (of && of->format)
        FollowFormat(sample, *of->format);
    packet->CopyTo(buffer);
    long length = static_cast<long>(packet->GetByteCount());
    // A 24-bit stream through its 16-bit type: dithered in place, the sample two thirds as long.
    if (narrowTo16)
        length = dither.To16(buffer, static_cast<int>(length / 3), buffer);
    hr = sample->SetActualDataLength(length);
    if (FAILED(hr))
        return hr;
    return StampSample(sample, *packet);
}

HRESULT DatagramOutputPin::OnThreadStartPlay() {
    stamps.Reset();
    dither.Reseed();
    return S_OK;
}

HRESULT DatagramOutputPin::StampSample(IMediaSample* sample, const Packet& packet) {
    constexpr REFERENCE_TIME unitsPerMs = 10000;
    constexpr REFERENCE_TIME unitsPerSecond = 1000 * unitsPerMs;
    // Until the graph runs (the first samples go while it pauses on its way) the stream time
    // is the run's start, 0. No state lock: Stop holds it while it waits for this thread, and
    // the clock and the start time change only while the thread is stopped.
    REFERENCE_TIME now = 0;
    const bool running = parentFilter->GetFilterState() == State_Running &&
                         SUCCEEDED(parentFilter->StreamTime(&now));
    if (!running)
        now = 0;
    const PlayoutStatus status = queue.Status();
    REFERENCE_TIME offset = status.markMs * unitsPerMs + stampMarginUnits;
    if (streamOffset.load() > offset)
        offset = streamOffset.load();
    // A free-format stream has no byte rate until its average is known: its samples then
    // carry a start and no length, and the next one starts where this one did.
    const REFERENCE_TIME duration =
        status.bytesPerSec ? packet.GetByteCount() * unitsPerSecond / status.bytesPerSec : 0;
    const PlayoutStamps::Stamp stamp =
        stamps.Next(packet.times.beginsDelivery, running, now - packet.times.queuedMs * unitsPerMs,
                    now, offset, duration);
    REFERENCE_TIME start = stamp.start;
    REFERENCE_TIME stop = stamp.stop;
    // A new stretch is not marked as a discontinuity: Wine's decoders start again at one and
    // lose the first frames after it (0.4 s measured through the DirectSound renderer), and the
    // stamps alone tell a renderer where the stretch plays.
    return sample->SetTime(&start, &stop);
}

HRESULT DatagramOutputPin::GetMediaType(CMediaType* type) {
    CAutoLock lock(parentFilter->pStateLock());
    if (!type)
        return E_POINTER;
    return type->Set(mt);
}

HRESULT DatagramOutputPin::GetMediaType(int position, CMediaType* type) {
    CAutoLock lock(parentFilter->pStateLock());
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (aacOffered)
        return BuildAacMediaType(offeredAac, offeredAacRate, position, type);
    if (pcmOffered)
        return BuildPcmMediaType(offeredPcm, position, type);
    if (offered.layer == 0)
        return position == 0 ? type->Set(mt) : VFW_S_NO_MORE_ITEMS;
    return BuildStreamMediaType(offered, position, type);
}

HRESULT DatagramOutputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CSourceStream::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    // A new connection's samples are of its type until a change (no streaming thread runs).
    decodingKnown = false;
    // The queue holds the stream's own samples whatever the connection's width: its rate is
    // the stream's.
    narrowTo16 = pcmOffered && StreamBits(offeredPcm) != 16 && PcmTypeBits(offeredPcm, mt) == 16;
    if (narrowTo16) {
        queue.SetStreamRate(static_cast<DWORD>(PlayedBytesPerSecond(offeredPcm)));
        return S_OK;
    }
    constexpr std::size_t rateAt = offsetof(WAVEFORMATEX, nAvgBytesPerSec);
    DWORD avgBytesPerSec = 0;
    if (mt.Format() && mt.FormatLength() >= rateAt + sizeof avgBytesPerSec) {
        std::memcpy(&avgBytesPerSec, mt.Format() + rateAt, sizeof avgBytesPerSec);
        queue.SetStreamRate(avgBytesPerSec);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    const HRESULT hr = CSourceStream::Connect(receivePin, type);
    if (hr != VFW_E_NOT_STOPPED || !StopWhereTheGraphStopped())
        return hr;
    return CSourceStream::Connect(receivePin, type);
}

bool DatagramOutputPin::StopWhereTheGraphStopped() {
    IFilterGraph* graph = parentFilter->GetFilterGraph();
    if (!graph)
        return false;
    ComPtr<IMediaFilter> graphState;
    if (FAILED(graphState.QueryFrom(graph, IID_IMediaFilter)) || !graphState)
        return false;
    FILTER_STATE state = State_Running;
    if (FAILED(graphState->GetState(0, &state)) || state != State_Stopped)
        return false;
    // The filter's own Stop, as the graph's Stop would have called it.
    return SUCCEEDED(parentFilter->Stop()) && IsStopped();
}

HRESULT DatagramOutputPin::CheckMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    CAutoLock lock(parentFilter->pStateLock());
    if (pcmOffered)
        return PcmTypeBits(offeredPcm, *type) != 0 ? S_OK : E_FAIL;
    if (aacOffered)
        return IsAacStreamType(offeredAac, *type->Type(), *type->Subtype()) &&
                       *type->FormatType() == FORMAT_WaveFormatEx
                   ? S_OK
                   : E_FAIL;
    return IsStreamType(*type->Type(), *type->Subtype(), offered.layer) ? S_OK : E_FAIL;
}

HRESULT DatagramOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                            ALLOCATOR_PROPERTIES* request) {
    CAutoLock lock(parentFilter->pStateLock());
    if (!allocator || !request)
        return E_POINTER;
    if (request->cBuffers == 0)
        request->cBuffers = DefaultBufferCount;
    // The largest packet the queue holds.
    request->cbBuffer = BufferSize;
    ALLOCATOR_PROPERTIES granted = {};
    HRESULT hr = allocator->SetProperties(request, &granted);
    if (FAILED(hr))
        return hr;
    if (granted.cbBuffer < BufferSize)
        return E_FAIL;
    return S_OK;
}

HRESULT DatagramOutputPin::DeliverEndOfStream() {
    queue.Stop();
    return CBaseOutputPin::DeliverEndOfStream();
}
