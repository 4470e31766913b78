// A source filter for the sink's tests, on our base classes: one output pin that offers one
// media type and delivers a byte stream in samples of a fixed size, then ends the stream.
#pragma once

#include "source.h"

#include <cstdint>
#include <vector>

class TestSource : public CSource {
public:
    // Creates the filter with one reference, answered as its IBaseFilter.
    static IBaseFilter* Create(const CMediaType& type, std::vector<uint8_t> payload,
                               long sampleSize = 1024);

private:
    TestSource(const CMediaType& type, std::vector<uint8_t> payload, long sampleSize, HRESULT* phr);
};

class TestSourceStream : public CSourceStream {
public:
    TestSourceStream(TestSource* filter, const CMediaType& type, std::vector<uint8_t> payload,
                     long sampleSize, HRESULT* phr);

protected:
    // CSourceStream overrides
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    const CMediaType offered;
    const std::vector<uint8_t> payload;
    const long sampleSize;
    size_t position = 0; // only the streaming thread moves it
};
