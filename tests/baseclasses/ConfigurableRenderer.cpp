// The test renderer.
#include "ConfigurableRenderer.h"
#include "TestIds.h"

#include <new>
#include <uuids.h>

ConfigurableRendererPin::ConfigurableRendererPin(ConfigurableRenderer* filter, CCritSec* lock,
                                                 HRESULT* phr)
    : CRenderedInputPin(TEXT("Render input"), filter, lock, phr, L"Render input"),
      renderer(filter) {}

HRESULT STDMETHODCALLTYPE ConfigurableRendererPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    InterlockedIncrement(&renderer->inReceive);
    if (renderer->receiveDelayMs)
        Sleep(renderer->receiveDelayMs);
    LONG index = InterlockedIncrement(&renderer->samples) - 1;
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data))) {
        CAutoLock lock(&renderer->recordLock);
        renderer->bytes.insert(renderer->bytes.end(), data, data + sample->GetActualDataLength());
    }
    InterlockedDecrement(&renderer->inReceive);
    if (renderer->refuseAfter >= 0 && index >= renderer->refuseAfter)
        return S_FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConfigurableRendererPin::GetAllocator(IMemAllocator** allocator) {
    if (renderer->noAllocator) {
        if (allocator)
            *allocator = nullptr;
        return VFW_E_NO_ALLOCATOR;
    }
    HRESULT hr = CBaseInputPin::GetAllocator(allocator);
    if (SUCCEEDED(hr))
        renderer->ownAllocator = *allocator;
    return hr;
}

HRESULT STDMETHODCALLTYPE ConfigurableRendererPin::NotifyAllocator(IMemAllocator* allocator,
                                                                   BOOL readOnly) {
    const bool own = allocator && allocator == renderer->ownAllocator;
    if (renderer->onlyOwnAllocator && !own)
        return E_FAIL;
    HRESULT hr = CBaseInputPin::NotifyAllocator(allocator, readOnly);
    if (SUCCEEDED(hr)) {
        InterlockedIncrement(&renderer->notifiedAllocators);
        renderer->notifiedOwn = own;
        allocator->GetProperties(&renderer->allocatorProperties);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE ConfigurableRendererPin::EndOfStream() {
    InterlockedIncrement(&renderer->endOfStreams);
    return CRenderedInputPin::EndOfStream();
}

HRESULT ConfigurableRendererPin::CheckMediaType(const CMediaType* type) {
    return IsEqualGUID(*type->Type(), renderer->acceptMajor) ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT ConfigurableRendererPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (static_cast<size_t>(position) >= renderer->offered.size())
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(renderer->offered[position]);
}

ConfigurableRenderer::ConfigurableRenderer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("Test renderer"), outer, &filterLock, CLSID_ConfigurableRenderer, phr),
      acceptMajor(MEDIATYPE_Audio) {
    pin = new (std::nothrow) ConfigurableRendererPin(this, &pinLock, phr);
    if (!pin && phr)
        *phr = E_OUTOFMEMORY;
}

ConfigurableRenderer::~ConfigurableRenderer() {
    delete pin;
}

HRESULT STDMETHODCALLTYPE ConfigurableRenderer::NonDelegatingQueryInterface(REFIID riid,
                                                                            void** ppv) {
    if (ppv && IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CUnknown* CALLBACK ConfigurableRenderer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    return new (std::nothrow) ConfigurableRenderer(outer, phr);
}

CBasePin* ConfigurableRenderer::GetPin(int n) {
    return n == 0 ? pin : nullptr;
}

IPin* ConfigurableRenderer::InputPin() {
    IPin* p = pin;
    p->AddRef();
    return p;
}
