// CBaseInputPin: the IMemInputPin side of a connection, flushing and the streaming check.
#include "amfilter.h"

#include "allocator.h"

#include <ComPtr.h>
#include <TaskMediaType.h>

#include <evcode.h>
#include <uuids.h>

// Takes samples from the upstream pin and decides whether they may be processed: Receive first
// asks CheckStreaming about stop, flush and earlier errors, then tests any type change the sample
// carries. The allocator is created on demand by GetAllocator or replaced by NotifyAllocator;
// Inactive decommits it and BreakConnect also lets it go. BeginFlush makes Receive turn samples
// away until EndFlush, and both EndFlush and Inactive clear a recorded streaming error.
CBaseInputPin::CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator** result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    CAutoLock lock(pinLock);
    // Created at the first request and then kept, so later calls hand out the same allocator.
    if (!allocator) {
        // A failed creation leaves the pointer null.
        HRESULT hr = CMemAllocator::Create(allocator.Put());
        if (FAILED(hr))
            return hr;
    }
    allocator.CopyTo(result);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator* given, BOOL givenReadOnly) {
    if (!given)
        return E_POINTER;
    CAutoLock lock(pinLock);
    allocator = ComPtr<IMemAllocator>::Share(given);
    readOnly = givenReadOnly;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    // Tested against S_OK rather than with FAILED, because S_FALSE during a flush must also turn
    // the sample away.
    if (hr != S_OK)
        return hr;
    // A sample may carry a new type; one we cannot take ends the stream as an error.
    TaskMediaType changed;
    if (sample->GetMediaType(changed.Put()) == S_OK && changed) {
        // hr is S_OK at this point and the constructor writes it only on failure.
        CMediaType type(*changed.Get(), &hr);
        changed.Reset();
        if (SUCCEEDED(hr))
            hr = CheckMediaType(&type);
        if (hr != S_OK) {
            // Later samples now stop in CheckStreaming, so the abort event is not sent again for
            // each of them.
            runTimeError = TRUE;
            filter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count,
                                                         long* processed) {
    if (!samples || !processed)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        // If the third of five samples is refused, processed stays at 2 and the caller gets the
        // third sample's result.
        hr = Receive(samples[*processed]);
        if (hr != S_OK)
            break;
        (*processed)++;
    }
    return hr;
}

// Blocks when the filter renders (no output pin), or when a downstream pin may block.
HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveCanBlock() {
    int count = filter->GetPinCount();
    int outputs = 0;
    for (int i = 0; i < count; i++) {
        CBasePin* pin = filter->GetPin(i);
        if (!pin || pin->Direction() != PINDIR_OUTPUT)
            continue;
        outputs++;
        IPin* next = pin->GetConnected();
        // An unconnected output cannot block, but it has been counted, so the filter is not taken
        // for a renderer.
        if (!next)
            continue;
        ComPtr<IMemInputPin> memInput;
        // A downstream pin without IMemInputPin cannot be asked, so it is assumed to block. Below,
        // a failed answer is treated the same way.
        if (FAILED(memInput.QueryFrom(next, IID_IMemInputPin)))
            return S_OK;
        if (memInput->ReceiveCanBlock() != S_FALSE)
            return S_OK;
    }
    return outputs == 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
    CAutoLock lock(pinLock);
    flushing = TRUE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
    CAutoLock lock(pinLock);
    flushing = FALSE;
    runTimeError = FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (allocator) {
        // Others may still hold the allocator, so dropping this reference alone would not decommit
        // it.
        allocator->Decommit();
        allocator.Reset();
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    // Cleared before the allocator check, so that the flags are reset even when the call fails.
    runTimeError = FALSE;
    flushing = FALSE;
    if (!allocator)
        return VFW_E_NO_ALLOCATOR;
    return allocator->Decommit();
}

HRESULT CBaseInputPin::CheckStreaming() {
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    // The order decides when several states hold: a flush that follows a streaming error answers
    // S_FALSE, not the error.
    if (flushing)
        return S_FALSE;
    if (runTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}
