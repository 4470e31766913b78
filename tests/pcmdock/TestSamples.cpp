// Media samples for driving the sink's input pin directly.
#include "TestSamples.h"

#include <cstring>

// Supplies samples from a small committed allocator, plus a stand-alone sample whose buffer
// request fails. An allocator hands out buffers only once committed, so ready covers creation,
// size and commit together.
SampleMaker::SampleMaker() {
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, allocator.PutVoid())))
        return;
    ALLOCATOR_PROPERTIES request = {8, 4096, 1, 0}, actual = {};
    ready = SUCCEEDED(allocator->SetProperties(&request, &actual)) && actual.cBuffers >= 8 &&
            SUCCEEDED(allocator->Commit());
}

SampleMaker::~SampleMaker() {
    if (allocator)
        allocator->Decommit();
}

ComPtr<IMediaSample> SampleMaker::Make(const std::vector<uint8_t>& bytes) {
    ComPtr<IMediaSample> sample;
    if (FAILED(allocator->GetBuffer(sample.Put(), nullptr, nullptr, AM_GBF_NOWAIT)))
        return {};
    BYTE* buffer = nullptr;
    // Bytes that do not fit the buffer give null instead of a shortened sample.
    if (FAILED(sample->GetPointer(&buffer)) || sample->GetSize() < static_cast<long>(bytes.size()))
        return {};
    // An empty vector may have a null data pointer, so the copy is skipped; the sample then has
    // length 0.
    if (!bytes.empty())
        memcpy(buffer, bytes.data(), bytes.size());
    if (FAILED(sample->SetActualDataLength(static_cast<long>(bytes.size()))))
        return {};
    return sample;
}

// No reference is added, because AddRef and Release return constants: the creator owns the object
// and must outlive its users.
HRESULT STDMETHODCALLTYPE BufferlessSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample)) {
        *ppv = static_cast<IMediaSample*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE BufferlessSample::GetPointer(BYTE** buffer) {
    if (buffer)
        *buffer = nullptr;
    // The caller gets exactly the code passed to the constructor, so a test can recognise it
    // later.
    return failure;
}

HRESULT STDMETHODCALLTYPE BufferlessSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (type)
        *type = nullptr;
    return S_FALSE;
}
