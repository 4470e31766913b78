// The sample sink filter object and its ICallbackSink.
#include "CallbackSinkFilter.h"

#include "CallbackSinkInputPin.h"
#include "PcmWave.h"

#include <new>
#include <vfwmsgs.h>

CallbackSinkFilter::CallbackSinkFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("CallbackSinkFilter"), outer, &lock, CLSID_CallbackSinkFilter, phr) {
    // Made here, before any other thread can see the filter, so that no call needs a lock to
    // read it. A filter whose pin cannot be made is no filter: the creation fails.
    HRESULT hr = S_OK;
    inputPin.reset(new (std::nothrow) CallbackSinkInputPin(this, &hr));
    if (FAILED(hr))
        inputPin.reset();
    if (!inputPin && phr && SUCCEEDED(*phr))
        *phr = FAILED(hr) ? hr : E_OUTOFMEMORY;
}

CallbackSinkFilter::~CallbackSinkFilter() {
    // The stored callback is the application's: it is neither called nor freed here.
}

CUnknown* CALLBACK CallbackSinkFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    *phr = S_OK;
    CallbackSinkFilter* filter = new (std::nothrow) CallbackSinkFilter(outer, phr);
    if (!filter)
        *phr = E_OUTOFMEMORY;
    return filter;
}

HRESULT STDMETHODCALLTYPE CallbackSinkFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ICallbackSink))
        return GetInterface(static_cast<ICallbackSink*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CallbackSinkFilter::GetPinCount() {
    return 1;
}

CBasePin* CallbackSinkFilter::GetPin(int n) {
    return n == 0 ? inputPin.get() : nullptr;
}

HRESULT STDMETHODCALLTYPE CallbackSinkFilter::Stop() {
    CAutoLock locked(&lock);
    return CBaseFilter::Stop();
}

HRESULT STDMETHODCALLTYPE CallbackSinkFilter::Pause() {
    CAutoLock locked(&lock);
    if (!inputPin || !inputPin->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE CallbackSinkFilter::Run(REFERENCE_TIME start) {
    // From Stopped, CBaseFilter::Run pauses first through our Pause, which checks the pin.
    CAutoLock locked(&lock);
    return CBaseFilter::Run(start);
}

HRESULT STDMETHODCALLTYPE CallbackSinkFilter::SetCallback(ISampleCallback* newCallback) {
    callback.store(newCallback);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CallbackSinkFilter::GetFormat(SinkFormat* format) {
    if (!format)
        return E_POINTER;
    if (!inputPin || !inputPin->IsConnected())
        return VFW_E_NOT_CONNECTED;
    CMediaType type;
    HRESULT hr = inputPin->ConnectionMediaType(&type);
    if (FAILED(hr))
        return hr;
    // The pin took only packed PCM, so the container's bits are the sample's width.
    PcmWave wave;
    if (!ReadPcmWave(type, &wave))
        return VFW_E_INVALIDMEDIATYPE;
    format->sampleRate = wave.sampleRate;
    format->channels = wave.channels;
    format->bitsPerSample = wave.bitsPerSample;
    return S_OK;
}

void CallbackSinkFilter::DeliverSample(BYTE* data, long length) {
    ISampleCallback* target = callback.load();
    if (target)
        target->OnSample(data, static_cast<int>(length));
}
