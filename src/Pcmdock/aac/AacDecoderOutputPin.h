// The AAC decoder's output pin: 16-bit PCM in the transform's rate and channels, delivered in
// samples of our own allocator, each stamped from the transform's time or following the one
// before; a new format goes on the first sample that carries it.
#pragma once

#include "AacTransform.h"

#include <amfilter.h>

class AacDecoderFilter;

class AacDecoderOutputPin : public CBaseOutputPin, public DecodedAudio {
public:
    AacDecoderOutputPin(AacDecoderFilter* owner, CCritSec* lock, HRESULT* phr);

    // CBasePin overrides
    // The PCM type of the transform's output, once the input is connected.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;

    // IPin
    // The type the samples now carry: after a change of format, the new one.
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;

    // CBaseOutputPin overrides
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // DecodedAudio: one transform sample, in as many of ours as it needs.
    HRESULT Take(const BYTE* data, long bytes, const LONGLONG* time, const PcmOutputFormat& format,
                 bool formatChanged) override;

    // The streaming side, under the filter's stream lock.
    // A new stream (a start, a flush): its first sample is a discontinuity with no time before.
    void StartStream();
    void MarkDiscontinuity() { discontinuity = true; }
    // Each input sample's deliveries: once one is refused, the rest of it is dropped and
    // DeliveryResult answers the refusal.
    void BeginDelivery() { deliveryResult = S_OK; }
    HRESULT DeliveryResult() const { return deliveryResult; }

private:
    HRESULT TakeFormat(const PcmOutputFormat& format);
    void DeliverFrames(const BYTE* data, long frames, const PcmOutputFormat& format);

    // Weak: the filter owns the pin.
    AacDecoderFilter* const owner;
    // A leaf: mt, which the streaming thread changes with the format while any thread reads it.
    CCritSec typeLock;
    // The streaming side's, under the stream lock.
    CMediaType pendingType; // valid: goes on the next sample
    bool discontinuity = true;
    bool nextKnown = false;
    REFERENCE_TIME nextStart = 0;
    HRESULT deliveryResult = S_OK;
};
