// Lumaplay AAC Decoder: a DirectShow transform filter around the platform's AAC decoder
// transform. ADTS, raw AAC with its config, HE-AAC's type and LOAS in; 16-bit PCM out.
#pragma once

#include "AacTransform.h"

#include <amfilter.h>

#include <memory>

class AacDecoderInputPin;
class AacDecoderOutputPin;

class AacDecoderFilter : public CBaseFilter {
public:
    AacDecoderFilter(LPUNKNOWN outer, HRESULT* phr);
    ~AacDecoderFilter() override;

    // The creation function of the module's factory template.
    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    // CBaseFilter overrides
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    // Registration goes through the module, not the filter object.
    const AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }

    // IMediaFilter
    // Stop ends the transform's streaming once the pins are inactive, so that a Receive that
    // held the stream lock has returned.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // For the pins.
    AacTransform& Transform() { return transform; }
    AacDecoderOutputPin* Output() { return outputPin.get(); }
    // Held by the input pin's Receive, EndOfStream and EndFlush while they use the transform.
    CCritSec* StreamLock() { return &streamLock; }

private:
    // Lock order: stateLock (the filter's and both pins' connection lock), then streamLock,
    // then the output pin's typeLock.
    CCritSec stateLock;
    CCritSec streamLock;
    AacTransform transform;
    // Made by the constructor and never replaced.
    std::unique_ptr<AacDecoderInputPin> inputPin;
    std::unique_ptr<AacDecoderOutputPin> outputPin;
};
