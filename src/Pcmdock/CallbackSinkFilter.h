// The sample sink filter: a renderer with one audio input pin that hands every sample, as it
// arrives, to the application's ISampleCallback, and reports the connection's audio format.
#pragma once

#include "ICallbackSink.h"
#include "amfilter.h"

#include <atomic>
#include <memory>

class CallbackSinkInputPin;

class CallbackSinkFilter : public CBaseFilter, public ICallbackSink {
public:
    CallbackSinkFilter(LPUNKNOWN outer, HRESULT* phr);
    ~CallbackSinkFilter() override;

    // The creation function of the module's factory template.
    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    // Adds ICallbackSink to what CBaseFilter answers.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // CBaseFilter overrides
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // Registration goes through the module, not the filter object.
    const AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    // Leaving Stopped needs a connected pin.
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

    // ICallbackSink
    HRESULT STDMETHODCALLTYPE SetCallback(ISampleCallback* callback) override;
    HRESULT STDMETHODCALLTYPE GetFormat(SinkFormat* format) override;

    // Called by the pin for every sample, on the delivering thread, with no lock held.
    void DeliverSample(BYTE* data, long length);

private:
    CCritSec lock;
    // Made by the constructor and never replaced, so it is read without a lock.
    std::unique_ptr<CallbackSinkInputPin> inputPin;
    // Not owned. Written by SetCallback and read once per sample on the streaming thread
    // without a lock: each sample goes wholly to the old or wholly to the new callback.
    std::atomic<ISampleCallback*> callback{nullptr};
};
