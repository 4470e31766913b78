// The AAC decoder tests' source filter.
#include "FrameSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// {8E0D2B71-4C36-4A59-B1E2-6F4A0C9D3E58}: a class identifier only this test source reports.
const CLSID CLSID_FrameSource = {
    0x8e0d2b71, 0x4c36, 0x4a59, {0xb1, 0xe2, 0x6f, 0x4a, 0x0c, 0x9d, 0x3e, 0x58}};
} // namespace

IBaseFilter* FrameSource::Create(const CMediaType& type, Frames frames,
                                 REFERENCE_TIME frameDuration, int flushBefore) {
    HRESULT hr = S_OK;
    FrameSource* source = new FrameSource(type, std::move(frames), frameDuration, flushBefore, &hr);
    IBaseFilter* filter = nullptr;
    if (FAILED(hr) || FAILED(source->NonDelegatingQueryInterface(
                          IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
        delete source;
        return nullptr;
    }
    return filter;
}

FrameSource::FrameSource(const CMediaType& type, Frames frames, REFERENCE_TIME frameDuration,
                         int flushBefore, HRESULT* phr)
    : CSource(TEXT("FrameSource"), nullptr, CLSID_FrameSource, phr) {
    // The pin adds itself to the filter, which deletes it.
    new FrameSourceStream(this, type, std::move(frames), frameDuration, flushBefore, phr);
}

FrameSourceStream::FrameSourceStream(FrameSource* filter, const CMediaType& type, Frames frames,
                                     REFERENCE_TIME frameDuration, int flushBefore, HRESULT* phr)
    : CSourceStream(TEXT("FrameSourceStream"), phr, filter, L"Output"), offered(type),
      frames(std::move(frames)), frameDuration(frameDuration), flushBefore(flushBefore) {}

HRESULT FrameSourceStream::FillBuffer(IMediaSample* sample) {
    if (next >= frames.size())
        return S_FALSE;
    if (static_cast<int>(next) == flushBefore) {
        DeliverBeginFlush();
        DeliverEndFlush();
    }
    const std::vector<uint8_t>& frame = frames[next];
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    if (static_cast<long>(frame.size()) > sample->GetSize())
        return E_FAIL;
    std::memcpy(buffer, frame.data(), frame.size());
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(next) * frameDuration;
    REFERENCE_TIME stop = start + frameDuration;
    sample->SetTime(&start, &stop);
    sample->SetDiscontinuity(next == 0 || static_cast<int>(next) == flushBefore);
    ++next;
    return sample->SetActualDataLength(static_cast<long>(frame.size()));
}

HRESULT FrameSourceStream::GetMediaType(CMediaType* type) {
    *type = offered;
    return S_OK;
}

HRESULT FrameSourceStream::DecideBufferSize(IMemAllocator* allocator,
                                            ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = std::max<long>(request->cBuffers, 4);
    request->cbBuffer = std::max<long>(request->cbBuffer, 8192);
    if (request->cbAlign <= 0)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer >= 8192 ? S_OK : E_FAIL;
}
