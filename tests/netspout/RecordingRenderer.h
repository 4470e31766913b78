// A small rendering filter for the tests: one input pin that takes any type and records every
// sample (bytes, times) and end of stream; its Receive answer can be set.
#pragma once

#include "streams.h"

#include "ComPtr.h"

#include <atomic>
#include <cstdint>
#include <vector>

class RecordingRenderer;

class RecordingRendererPin : public CRenderedInputPin {
public:
    RecordingRendererPin(RecordingRenderer* renderer, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

private:
    RecordingRenderer* const renderer;
};

struct RecordedSample {
    std::vector<uint8_t> bytes;
    HRESULT timeResult;
    REFERENCE_TIME start;
    REFERENCE_TIME end;
};

class RecordingRenderer : public CBaseFilter {
public:
    static ComPtr<RecordingRenderer> Create();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }
    IPin* InputPin() { return &pin; }

    std::vector<RecordedSample> Samples();
    std::vector<uint8_t> Bytes(); // every sample's bytes, in order
    int SampleCount();
    int EndOfStreamCount() const { return endOfStreams; }
    // Answered by Receive from now on (after recording the sample).
    std::atomic<HRESULT> receiveAnswer{S_OK};

private:
    friend class RecordingRendererPin;
    RecordingRenderer();
    void Record(IMediaSample* sample);

    CCritSec filterLock;
    CCritSec recordLock;
    RecordingRendererPin pin;
    std::vector<RecordedSample> samples;
    std::atomic<int> endOfStreams{0};
};
