// The tests' recording renderer.
#include "RecordingRenderer.h"

#include <new>

namespace {
// {2C9E4F60-7A51-4B1E-9F3D-5A0C44E1D7B2}: a class identifier for this test object only.
const CLSID CLSID_RecordingRenderer = {
    0x2c9e4f60, 0x7a51, 0x4b1e, {0x9f, 0x3d, 0x5a, 0x0c, 0x44, 0xe1, 0xd7, 0xb2}};
HRESULT ignored = S_OK;
} // namespace

RecordingRendererPin::RecordingRendererPin(RecordingRenderer* renderer, CCritSec* lock,
                                           HRESULT* phr)
    : CRenderedInputPin(TEXT("test input"), renderer, lock, phr, L"In"), renderer(renderer) {}

HRESULT RecordingRendererPin::CheckMediaType(const CMediaType* type) {
    return type && type->IsValid() ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE RecordingRendererPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    renderer->Record(sample);
    return renderer->receiveAnswer;
}

HRESULT STDMETHODCALLTYPE RecordingRendererPin::EndOfStream() {
    ++renderer->endOfStreams;
    return CRenderedInputPin::EndOfStream();
}

RecordingRenderer::RecordingRenderer()
    : CBaseFilter(TEXT("test renderer"), nullptr, &filterLock, CLSID_RecordingRenderer, &ignored),
      pin(this, &filterLock, &ignored) {}

ComPtr<RecordingRenderer> RecordingRenderer::Create() {
    auto* renderer = new RecordingRenderer;
    renderer->NonDelegatingAddRef();
    return ComPtr<RecordingRenderer>(renderer);
}

void RecordingRenderer::Record(IMediaSample* sample) {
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

std::vector<RecordedSample> RecordingRenderer::Samples() {
    CAutoLock lock(&recordLock);
    return samples;
}

std::vector<uint8_t> RecordingRenderer::Bytes() {
    CAutoLock lock(&recordLock);
    std::vector<uint8_t> all;
    for (const auto& s : samples)
        all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

int RecordingRenderer::SampleCount() {
    CAutoLock lock(&recordLock);
    return static_cast<int>(samples.size());
}
