// The AAC decoder's input pin.
#include "AacDecoderInputPin.h"

#include "AacDecoderFilter.h"
#include "AacDecoderOutputPin.h"

#include <TaskMediaType.h>

#include <evcode.h>
#include <vfwmsgs.h>

AacDecoderInputPin::AacDecoderInputPin(AacDecoderFilter* owner, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("AacDecoderInputPin"), owner, lock, phr, L"Input"), owner(owner) {}

HRESULT AacDecoderInputPin::CheckMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    AacInputFormat offered;
    HRESULT hr = ReadAacInputFormat(*type, &offered);
    if (FAILED(hr))
        return hr;
    hr = owner->Transform().TestInput(offered);
    return SUCCEEDED(hr) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AacDecoderInputPin::SetMediaType(const CMediaType* type) {
    AacInputFormat taken;
    HRESULT hr = ReadAacInputFormat(*type, &taken);
    if (SUCCEEDED(hr))
        hr = owner->Transform().SetFormat(taken);
    if (SUCCEEDED(hr))
        hr = CBaseInputPin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    format = std::move(taken);
    return S_OK;
}

HRESULT AacDecoderInputPin::BreakConnect() {
    owner->Transform().Clear();
    return CBaseInputPin::BreakConnect();
}

HRESULT AacDecoderInputPin::Abort(HRESULT hr) {
    runTimeError = TRUE;
    owner->NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

HRESULT AacDecoderInputPin::FollowFormat(IMediaSample* sample, const BYTE* data, long length) {
    TaskMediaType changed;
    if (sample->GetMediaType(changed.Put()) == S_OK && changed) {
        HRESULT hr = S_OK;
        CMediaType type(*changed.Get(), &hr);
        AacInputFormat next;
        if (SUCCEEDED(hr))
            hr = ReadAacInputFormat(type, &next);
        if (FAILED(hr))
            return hr;
        // What the old format still holds plays out before the new one starts.
        if (FAILED(hr = owner->Transform().Drain(*owner->Output())))
            return hr;
        if (FAILED(hr = owner->Transform().SetFormat(next)))
            return hr;
        // The connection's recorded type stays the one it was made with: the streaming
        // thread cannot take the filter's state lock, which guards it.
        format = std::move(next);
    }
    if (TakeAdtsHeaderConfig(data, length, &format))
        return owner->Transform().SetFormat(format);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AacDecoderInputPin::Receive(IMediaSample* sample) {
    CAutoLock streaming(owner->StreamLock());
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    if (FAILED(hr = sample->GetPointer(&data)))
        return hr;
    const long length = sample->GetActualDataLength();
    if (FAILED(hr = FollowFormat(sample, data, length)))
        return Abort(hr);
    if (sample->IsDiscontinuity() == S_OK)
        owner->Output()->MarkDiscontinuity();
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    LONGLONG duration = stop - start;
    const bool hasStart = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
    const bool hasDuration = timed == S_OK && duration > 0;
    owner->Output()->BeginDelivery();
    hr = owner->Transform().Decode(data, length, hasStart ? &start : nullptr,
                                   hasDuration ? &duration : nullptr, *owner->Output());
    if (FAILED(hr))
        return Abort(hr);
    // The downstream pin's refusal (flushing, stopped) goes back as it came.
    return owner->Output()->DeliveryResult();
}

HRESULT STDMETHODCALLTYPE AacDecoderInputPin::EndOfStream() {
    CAutoLock streaming(owner->StreamLock());
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    owner->Output()->BeginDelivery();
    hr = owner->Transform().Drain(*owner->Output());
    if (FAILED(hr))
        return Abort(hr);
    return owner->Output()->DeliverEndOfStream();
}

HRESULT STDMETHODCALLTYPE AacDecoderInputPin::BeginFlush() {
    CAutoLock locked(pinLock);
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    // Downstream first lets go of a Receive of ours that waits in it.
    return owner->Output()->DeliverBeginFlush();
}

HRESULT STDMETHODCALLTYPE AacDecoderInputPin::EndFlush() {
    CAutoLock locked(pinLock);
    {
        CAutoLock streaming(owner->StreamLock());
        owner->Transform().Flush();
        owner->Output()->StartStream();
    }
    HRESULT hr = owner->Output()->DeliverEndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT STDMETHODCALLTYPE AacDecoderInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                         double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return owner->Output()->DeliverNewSegment(start, stop, rate);
}
