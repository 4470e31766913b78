// The tests' source filter.
#include "TestSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// {5C1B0E2A-3D47-4F8E-9A61-2B7C4D0E9F13}: a class identifier only this test source reports.
const CLSID CLSID_TestSource = {
    0x5c1b0e2a, 0x3d47, 0x4f8e, {0x9a, 0x61, 0x2b, 0x7c, 0x4d, 0x0e, 0x9f, 0x13}};
} // namespace

// One HRESULT collects failures from the filter's and the pin's constructors. A new filter holds
// no reference, so the query for IBaseFilter supplies the first one; until that succeeds nobody
// else owns the object and it is deleted directly.
IBaseFilter* TestSource::Create(const CMediaType& type, std::vector<uint8_t> payload,
                                long sampleSize) {
    HRESULT hr = S_OK;
    TestSource* source = new TestSource(type, std::move(payload), sampleSize, &hr);
    IBaseFilter* filter = nullptr;
    if (FAILED(hr) || FAILED(source->NonDelegatingQueryInterface(
                          IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
        delete source;
        return nullptr;
    }
    return filter;
}

TestSource::TestSource(const CMediaType& type, std::vector<uint8_t> payload, long sampleSize,
                       HRESULT* phr)
    : CSource(TEXT("TestSource"), nullptr, CLSID_TestSource, phr) {
    // The pin adds itself to the filter, which deletes it.
    new TestSourceStream(this, type, std::move(payload), sampleSize, phr);
}

TestSourceStream::TestSourceStream(TestSource* filter, const CMediaType& type,
                                   std::vector<uint8_t> payload, long sampleSize, HRESULT* phr)
    : CSourceStream(TEXT("TestSourceStream"), phr, filter, L"Output"), offered(type),
      payload(std::move(payload)), sampleSize(sampleSize) {}

HRESULT TestSourceStream::FillBuffer(IMediaSample* sample) {
    // S_FALSE tells CSourceStream's loop that the data is used up, and it then delivers the end of
    // the stream. The position is not rewound, so a later run does not repeat the payload.
    if (position >= payload.size())
        return S_FALSE;
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    // The smallest limit wins. A payload of 2500 bytes with samples of 1024 and large enough
    // buffers goes out as 1024, 1024 and 452 bytes.
    size_t n = std::min<size_t>({static_cast<size_t>(sampleSize), payload.size() - position,
                                 static_cast<size_t>(sample->GetSize())});
    memcpy(buffer, payload.data() + position, n);
    position += n;
    return sample->SetActualDataLength(static_cast<long>(n));
}

HRESULT TestSourceStream::GetMediaType(CMediaType* type) {
    *type = offered;
    return S_OK;
}

HRESULT TestSourceStream::DecideBufferSize(IMemAllocator* allocator,
                                           ALLOCATOR_PROPERTIES* request) {
    // Larger wishes from the other side are kept; these are minimums of four buffers, each with
    // room for a full sample.
    request->cBuffers = std::max<long>(request->cBuffers, 4);
    request->cbBuffer = std::max<long>(request->cbBuffer, sampleSize);
    if (request->cbAlign <= 0)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may settle on other values than requested, so the size it really granted
    // decides.
    return actual.cbBuffer >= sampleSize ? S_OK : E_FAIL;
}
