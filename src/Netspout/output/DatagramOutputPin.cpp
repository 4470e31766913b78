// The output pin: one queued packet per media sample, without time stamps, in buffers of the
// largest packet.
#include "DatagramOutputPin.h"

#include "StreamFormat.h"

#include <uuids.h>

#include <cstddef>
#include <cstring>
#include <memory>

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

bool DatagramOutputPin::AdoptStreamType(const MpegAudioFormat& format) {
    CMediaType type;
    if (BuildStreamMediaType(format, 0, &type) != S_OK)
        return false;
    packFrames = format.layer != 3;
    // The lock keeps an enumeration of the pin's types from copying a half-replaced type.
    CAutoLock lock(parentFilter->pStateLock());
    if (IsConnected())
        return true;
    if (FAILED(SetMediaType(&type)))
        return false;
    offered = format;
    // An enumerator made before this offer is out of date.
    IncrementTypeVersion();
    return true;
}

void DatagramOutputPin::DeliverStream(const BYTE* bytes, int length) {
    static_assert(FramePacker::MaxPacket == Packet::MaxBytes, "a packed packet is one sample");
    if (packFrames) {
        packer.Push(bytes, length,
                    [this](const BYTE* packet, int n) { queue.Push(Packet::Copy(packet, n)); });
        return;
    }
    // A long datagram goes as consecutive packets, so the queue's limit and the samples
    // downstream keep their size.
    for (int at = 0; at < length; at += Packet::MaxBytes) {
        const int piece = length - at < Packet::MaxBytes ? length - at : Packet::MaxBytes;
        queue.Push(Packet::Copy(bytes + at, piece));
    }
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
    packet->CopyTo(buffer);
    hr = sample->SetActualDataLength(static_cast<long>(packet->GetByteCount()));
    if (FAILED(hr))
        return hr;
    // A live stream's samples carry no times: a clocked renderer renders such a sample as it
    // comes, and the renderer's own buffer paces the stream. Any stamp from the stream's start
    // would lie behind the graph's clock after the first refill, and a renderer drops what is
    // late.
    return sample->SetTime(nullptr, nullptr);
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
    if (offered.layer == 0)
        return position == 0 ? type->Set(mt) : VFW_S_NO_MORE_ITEMS;
    return BuildStreamMediaType(offered, position, type);
}

HRESULT DatagramOutputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CSourceStream::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    constexpr std::size_t rateAt = offsetof(WAVEFORMATEX, nAvgBytesPerSec);
    DWORD avgBytesPerSec = 0;
    if (mt.Format() && mt.FormatLength() >= rateAt + sizeof avgBytesPerSec) {
        std::memcpy(&avgBytesPerSec, mt.Format() + rateAt, sizeof avgBytesPerSec);
        queue.SetStreamRate(avgBytesPerSec);
    }
    return S_OK;
}

HRESULT DatagramOutputPin::CheckMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    CAutoLock lock(parentFilter->pStateLock());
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
