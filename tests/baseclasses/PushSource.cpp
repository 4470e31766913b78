// The test push source.
#include "PushSource.h"
#include "TestIds.h"

#include <cstring>
#include <new>

PushStream::PushStream(HRESULT* phr, PushSource* filter)
    : CSourceStream(TEXT("Push stream"), phr, filter, L"Push output"), source(filter) {}

HRESULT PushStream::FillBuffer(IMediaSample* sample) {
    const PushScript& script = source->script;
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    size_t room = static_cast<size_t>(sample->GetSize());
    size_t size = script.sampleSize < room ? script.sampleSize : room;
    if (script.endless) {
        std::memset(data, 0, size);
    } else {
        if (offset >= script.bytes.size()) {
            offset = 0; // a later run plays the bytes again
            return script.endWith;
        }
        if (size > script.bytes.size() - offset)
            size = script.bytes.size() - offset;
        std::memcpy(data, script.bytes.data() + offset, size);
        offset += size;
    }
    sample->SetActualDataLength(static_cast<long>(size));
    REFERENCE_TIME zero = 0;
    return sample->SetTime(&zero, &zero);
}

HRESULT PushStream::GetMediaType(CMediaType* type) {
    return type->Set(source->script.type);
}

HRESULT PushStream::CheckMediaType(const CMediaType* type) {
    const PushScript& script = source->script;
    if (*type == script.type)
        return S_OK;
    if (!IsEqualGUID(*type->Type(), *script.type.Type()))
        return E_FAIL;
    for (const GUID& subtype : script.alsoAccepted) {
        if (IsEqualGUID(*type->Subtype(), subtype))
            return S_OK;
    }
    return E_FAIL;
}

HRESULT PushStream::OnThreadCreate() {
    InterlockedIncrement(&threadsCreated);
    offset = 0;
    return S_OK;
}

HRESULT PushStream::OnThreadDestroy() {
    InterlockedIncrement(&threadsDestroyed);
    return S_OK;
}

HRESULT PushStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (request->cBuffers == 0)
        request->cBuffers = 8;
    request->cbBuffer = static_cast<long>(source->script.sampleSize);
    HRESULT hr = allocator->SetProperties(request, &granted);
    if (FAILED(hr))
        return hr;
    return granted.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT PushStream::Deliver(IMediaSample* sample) {
    HRESULT hr = CSourceStream::Deliver(sample);
    InterlockedIncrement(&samplesDelivered);
    return hr;
}

PushSource::PushSource(LPUNKNOWN outer, HRESULT* phr)
    : CSource(TEXT("Push source"), outer, CLSID_TestPushSource, phr) {
    stream = new (std::nothrow) PushStream(phr, this);
    if (!stream && phr)
        *phr = E_OUTOFMEMORY;
}

CUnknown* CALLBACK PushSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    return new (std::nothrow) PushSource(outer, phr);
}

IPin* PushSource::OutputPin() {
    IPin* pin = stream;
    pin->AddRef();
    return pin;
}
