// A source filter for the AAC decoder's tests, on our base classes: one output pin of one AAC
// media type that delivers one frame per sample, each stamped at its place in the stream, and
// flushes downstream once before a chosen frame (from its streaming thread, between samples).
#pragma once

#include "AacFixtures.h"
#include "source.h"

class FrameSource : public CSource {
public:
    // frameDuration in 100 ns; flushBefore: the frame before which the flush goes, -1 none.
    // Created with one reference, answered as its IBaseFilter.
    static IBaseFilter* Create(const CMediaType& type, Frames frames, REFERENCE_TIME frameDuration,
                               int flushBefore = -1);

private:
    FrameSource(const CMediaType& type, Frames frames, REFERENCE_TIME frameDuration,
                int flushBefore, HRESULT* phr);
};

class FrameSourceStream : public CSourceStream {
public:
    FrameSourceStream(FrameSource* filter, const CMediaType& type, Frames frames,
                      REFERENCE_TIME frameDuration, int flushBefore, HRESULT* phr);

protected:
    // CSourceStream overrides
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    const CMediaType offered;
    const Frames frames;
    const REFERENCE_TIME frameDuration;
    const int flushBefore;
    size_t next = 0; // only the streaming thread moves it
};
