// The tests' recording renderer.
#include "TestRenderer.h"

#include <new>

namespace {
// {2C9E4F60-7A51-4B1E-9F3D-5A0C44E1D7B2}: a class identifier for this test object only.
const CLSID CLSID_TestRenderer = {
    0x2c9e4f60, 0x7a51, 0x4b1e, {0x9f, 0x3d, 0x5a, 0x0c, 0x44, 0xe1, 0xd7, 0xb2}};
// The base class constructors want a result to write to. Nothing reads this one, so all renderers
// can share it.
HRESULT ignored = S_OK;
} // namespace

TestRendererPin::TestRendererPin(TestRenderer* renderer, CCritSec* lock, HRESULT* phr)
    : CRenderedInputPin(TEXT("test input"), renderer, lock, phr, L"In"), renderer(renderer) {}

HRESULT TestRendererPin::CheckMediaType(const CMediaType* type) {
    return type && type->IsValid() ? S_OK : E_FAIL;
}

// The base class checks the sample first. Any answer but S_OK, such as S_FALSE while flushing,
// goes straight back and the sample is not recorded.
HRESULT STDMETHODCALLTYPE TestRendererPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    renderer->Record(sample);
    // The sample is recorded before this answer is given, so a refused sample still shows up in
    // the recording.
    return renderer->receiveAnswer;
}

HRESULT STDMETHODCALLTYPE TestRendererPin::EndOfStream() {
    ++renderer->endOfStreams;
    return CRenderedInputPin::EndOfStream();
}

TestRenderer::TestRenderer()
    : CBaseFilter(TEXT("test renderer"), nullptr, &filterLock, CLSID_TestRenderer, &ignored),
      pin(this, &filterLock, &ignored) {}

// A CUnknown starts with a count of zero, so the first reference is taken by hand.
ComPtr<TestRenderer> TestRenderer::Create() {
    auto* renderer = new TestRenderer;
    renderer->NonDelegatingAddRef();
    return ComPtr<TestRenderer>(renderer);
}

// Copies the bytes, because the buffer goes back to its allocator for reuse after Receive. A
// sample without times keeps -1 in both, with the reason in timeResult.
void TestRenderer::Record(IMediaSample* sample) {
    RecordedSample r;
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (SUCCEEDED(sample->GetPointer(&data)) && data && length > 0)
        r.bytes.assign(data, data + length);
    r.start = -1;
    r.end = -1;
    r.timeResult = sample->GetTime(&r.start, &r.end);
    CAutoLock lock(&recordLock);
    samples.push_back(std::move(r));
}

// Returns a copy made under the lock, so a test can walk it while the streaming thread appends.
std::vector<RecordedSample> TestRenderer::Samples() {
    CAutoLock lock(&recordLock);
    return samples;
}

std::vector<uint8_t> TestRenderer::Bytes() {
    CAutoLock lock(&recordLock);
    std::vector<uint8_t> all;
    for (const auto& s : samples)
        all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

int TestRenderer::SampleCount() {
    CAutoLock lock(&recordLock);
    return static_cast<int>(samples.size());
}
