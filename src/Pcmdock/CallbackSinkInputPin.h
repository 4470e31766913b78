// The sink's only pin: accepts integer PCM of 16 or 24 bits (a plain or an extensible wave
// format) and passes each sample's buffer straight to its filter's callback, the samples as
// they came.
#pragma once

#include "renderedpin.h"

class CallbackSinkFilter;

class CallbackSinkInputPin : public CRenderedInputPin {
public:
    CallbackSinkInputPin(CallbackSinkFilter* owner, HRESULT* phr);
    ~CallbackSinkInputPin() override;

    // CBasePin overrides
    // Packed 16-bit or 24-bit PCM (PcmWave); everything else, compressed audio among it, is
    // refused: the callback's client writes what it is given as PCM of the reported format.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // One type: major type audio, nothing else set.
    HRESULT GetMediaType(int position, CMediaType* type) override;

    // IPin
    // The sink ignores time stamps, so a segment changes nothing.
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;

    // IMemInputPin
    // Hands the sample to the callback whatever the filter's state: the upstream alone decides
    // when samples flow.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

private:
    void TakeSampleType(IMediaSample* sample);

    CCritSec lock;
    // Weak: the filter owns the pin.
    CallbackSinkFilter* const owner;
};
