// The AAC decoder filter object: its pins and its state changes.
#include "AacDecoderFilter.h"

#include "AacDecoderInputPin.h"
#include "AacDecoderOutputPin.h"

#include <AacDecoderClass.h>

#include <new>

AacDecoderFilter::AacDecoderFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("AacDecoderFilter"), outer, &stateLock, CLSID_AacDecoderFilter, phr) {
    HRESULT hr = S_OK;
    inputPin.reset(new (std::nothrow) AacDecoderInputPin(this, &stateLock, &hr));
    if (SUCCEEDED(hr) && inputPin)
        outputPin.reset(new (std::nothrow) AacDecoderOutputPin(this, &stateLock, &hr));
    if (FAILED(hr) || !inputPin || !outputPin) {
        inputPin.reset();
        outputPin.reset();
        if (phr && SUCCEEDED(*phr))
            *phr = FAILED(hr) ? hr : E_OUTOFMEMORY;
        return;
    }
    // Without the platform's transform (no Media Foundation, or under Wine no GStreamer AAC
    // decoder) the filter decodes nothing: it is not made, and a graph builder says so.
    hr = transform.Create();
    if (FAILED(hr) && phr && SUCCEEDED(*phr))
        *phr = hr;
}

AacDecoderFilter::~AacDecoderFilter() = default;

CUnknown* CALLBACK AacDecoderFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    *phr = S_OK;
    AacDecoderFilter* filter = new (std::nothrow) AacDecoderFilter(outer, phr);
    if (!filter)
        *phr = E_OUTOFMEMORY;
    return filter;
}

CBasePin* AacDecoderFilter::GetPin(int n) {
    if (n == 0)
        return inputPin.get();
    return n == 1 ? outputPin.get() : nullptr;
}

HRESULT STDMETHODCALLTYPE AacDecoderFilter::Stop() {
    CAutoLock locked(&stateLock);
    const bool wasActive = state != State_Stopped;
    // Decommitting the allocators first fails a delivery under way, so the stream lock frees.
    HRESULT hr = CBaseFilter::Stop();
    if (wasActive) {
        CAutoLock streaming(&streamLock);
        transform.EndStreaming();
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE AacDecoderFilter::Pause() {
    CAutoLock locked(&stateLock);
    const bool wasStopped = state == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && wasStopped) {
        CAutoLock streaming(&streamLock);
        outputPin->StartStream();
        transform.BeginStreaming();
    }
    return hr;
}
