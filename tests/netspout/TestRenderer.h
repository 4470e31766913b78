// A small rendering filter for the tests: one input pin that takes any type and records every
// sample (bytes, times) and end of stream; its Receive answer can be set.
#pragma once

#include "streams.h"

#include "ComPtr.h"

#include <atomic>
#include <cstdint>
#include <vector>

class TestRenderer;

class TestRendererPin : public CRenderedInputPin {
public:
    TestRendererPin(TestRenderer* renderer, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

private:
    TestRenderer* const renderer;
};

struct RecordedSample {
    std::vector<uint8_t> bytes;
    HRESULT timeResult;
    REFERENCE_TIME start;
    REFERENCE_TIME end;
};

class TestRenderer : public CBaseFilter {
public:
    static ComPtr<TestRenderer> Create();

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
    friend class TestRendererPin;
    TestRenderer();
    void Record(IMediaSample* sample);

    CCritSec filterLock;
    CCritSec recordLock;
    TestRendererPin pin;
    std::vector<RecordedSample> samples;
    std::atomic<int> endOfStreams{0};
};
