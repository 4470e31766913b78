// The AAC decoder's output pin.
#include "AacDecoderOutputPin.h"

#include "AacDecoderFilter.h"

#include <algorithm>

#include <evcode.h>
#include <vfwmsgs.h>

namespace {

// 2048 frames (an HE-AAC frame) of eight channels: whatever the stream changes to fits.
constexpr long BufferBytes = 2048 * 8 * 2;
constexpr long BufferCount = 8;

} // namespace

AacDecoderOutputPin::AacDecoderOutputPin(AacDecoderFilter* owner, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("AacDecoderOutputPin"), owner, lock, phr, L"Output"), owner(owner) {}

HRESULT AacDecoderOutputPin::CheckMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    const AacTransform& transform = owner->Transform();
    if (!transform.HasFormat())
        return VFW_E_NOT_CONNECTED;
    return IsPcmMediaType(transform.Output(), *type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AacDecoderOutputPin::GetMediaType(int position, CMediaType* type) {
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    const AacTransform& transform = owner->Transform();
    if (!transform.HasFormat())
        return VFW_E_NOT_CONNECTED;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return BuildPcmMediaType(transform.Output(), type);
}

HRESULT AacDecoderOutputPin::SetMediaType(const CMediaType* type) {
    CAutoLock locked(&typeLock);
    return CBaseOutputPin::SetMediaType(type);
}

HRESULT STDMETHODCALLTYPE AacDecoderOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type)
        return E_POINTER;
    if (!IsConnected())
        return CBaseOutputPin::ConnectionMediaType(type);
    CAutoLock locked(&typeLock);
    return CopyMediaType(type, &mt);
}

HRESULT AacDecoderOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                              ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    request->cBuffers = std::max(request->cBuffers, BufferCount);
    request->cbBuffer = std::max(request->cbBuffer, BufferBytes);
    if (request->cbAlign <= 0)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer >= BufferBytes && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

void AacDecoderOutputPin::StartStream() {
    discontinuity = true;
    nextKnown = false;
    deliveryResult = S_OK;
}

// The new format goes on the next sample when the downstream pin takes it; the pin's
// connection type follows, so that the sink's format reads the new one.
HRESULT AacDecoderOutputPin::TakeFormat(const PcmOutputFormat& format) {
    CMediaType type;
    HRESULT hr = BuildPcmMediaType(format, &type);
    if (FAILED(hr))
        return hr;
    IPin* downstream = GetConnected();
    if (!downstream || downstream->QueryAccept(&type) != S_OK) {
        owner->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    pendingType = type;
    CAutoLock locked(&typeLock);
    return mt.Set(type);
}

HRESULT AacDecoderOutputPin::Take(const BYTE* data, long bytes, const LONGLONG* time,
                                  const PcmOutputFormat& format, bool formatChanged) {
    if (deliveryResult != S_OK)
        return S_OK;
    if (formatChanged) {
        HRESULT hr = TakeFormat(format);
        if (FAILED(hr)) {
            deliveryResult = hr;
            return S_OK;
        }
    }
    const long frames = bytes / format.TransformFrameBytes();
    if (time) {
        nextStart = *time;
        nextKnown = true;
    }
    DeliverFrames(data, frames, format);
    return S_OK;
}

// Refusals are kept in deliveryResult: the transform's output is taken whatever becomes of it.
void AacDecoderOutputPin::DeliverFrames(const BYTE* data, long frames,
                                        const PcmOutputFormat& format) {
    const long frameBytes = format.TransformFrameBytes();
    while (frames > 0 && deliveryResult == S_OK) {
        ComPtr<IMediaSample> sample;
        HRESULT hr = GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
        BYTE* buffer = nullptr;
        if (SUCCEEDED(hr))
            hr = sample->GetPointer(&buffer);
        if (FAILED(hr)) {
            deliveryResult = hr;
            break;
        }
        const long n = std::min(frames, sample->GetSize() / format.PinFrameBytes());
        WritePcm16(format, data, n * format.channels, buffer);
        sample->SetActualDataLength(n * format.PinFrameBytes());
        if (nextKnown) {
            REFERENCE_TIME start = nextStart;
            REFERENCE_TIME stop = start + n * 10000000LL / format.rate;
            sample->SetTime(&start, &stop);
            nextStart = stop;
        }
        sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
        sample->SetSyncPoint(TRUE);
        if (pendingType.IsValid()) {
            sample->SetMediaType(&pendingType);
            pendingType.InitMediaType();
        }
        discontinuity = false;
        hr = Deliver(sample.Get());
        if (hr != S_OK)
            deliveryResult = hr;
        data += n * frameBytes;
        frames -= n;
    }
}
