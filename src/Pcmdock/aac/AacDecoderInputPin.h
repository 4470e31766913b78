// The AAC decoder's input pin: takes the four AAC types the transform accepts and feeds the
// transform each sample, on the upstream filter's streaming thread.
#pragma once

#include "AacInputFormat.h"

#include <amfilter.h>

class AacDecoderFilter;

class AacDecoderInputPin : public CBaseInputPin {
public:
    AacDecoderInputPin(AacDecoderFilter* owner, CCritSec* lock, HRESULT* phr);

    // CBasePin overrides
    // An AAC type (AacInputFormat) that the transform takes.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Sets the transform's types, so the output pin can offer its PCM.
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT BreakConnect() override;

    // IPin
    // The transform's held output, then the end downstream.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    // Drops what the transform holds, after Receive has returned.
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;

private:
    // A new type on a sample, or the first ADTS header's config: the transform set again.
    HRESULT FollowFormat(IMediaSample* sample, const BYTE* data, long length);
    // A failure of the transform ends the stream as an error, as a decoder's does.
    HRESULT Abort(HRESULT hr);

    // Weak: the filter owns the pin.
    AacDecoderFilter* const owner;
    // The connection's format as the transform has it; under the stream lock once streaming.
    AacInputFormat format;
};
