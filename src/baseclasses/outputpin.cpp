// CBaseOutputPin: allocator negotiation with the downstream IMemInputPin, and delivery.
#include "amfilter.h"

#include "allocator.h"

#include <ComPtr.h>

#include <uuids.h>

#include <utility>

// Connects an output pin to the pin downstream and passes samples and stream events to it.
// CheckConnect finds the peer's IMemInputPin, CompleteConnect then settles an allocator through
// DecideAllocator, and BreakConnect drops both. While streaming, samples come from that allocator
// in GetDeliveryBuffer and leave through inputPin in Deliver, whereas end of stream, flushes and
// new segments go through connected. Active has to commit the allocator before it gives out
// buffers, and Inactive decommits it.
CBaseOutputPin::CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock,
                               HRESULT* phr, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    ComPtr<IMemInputPin> memInput;
    hr = memInput.QueryFrom(pin, IID_IMemInputPin);
    if (FAILED(hr) || !memInput)
        return VFW_E_NO_TRANSPORT;
    inputPin = std::move(memInput);
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (allocator) {
        // Decommit comes before the release because the downstream pin was handed the same
        // allocator and may still hold it; dropping our reference alone would not stop it giving
        // out buffers.
        allocator->Decommit();
        allocator.Reset();
    }
    inputPin.Reset();
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    if (!inputPin)
        return VFW_E_NO_TRANSPORT;
    ComPtr<IMemAllocator> decided;
    HRESULT hr = DecideAllocator(inputPin.Get(), decided.Put());
    if (FAILED(hr))
        return hr;
    allocator = std::move(decided);
    return S_OK;
}

namespace {

// Sizes the allocator through the pin's DecideBufferSize and hands it downstream.
HRESULT OfferAllocator(CBaseOutputPin* pin, IMemInputPin* input, IMemAllocator* allocator,
                       ALLOCATOR_PROPERTIES* request) {
    // Sizing comes before the hand-over, so the downstream pin is told of an allocator that has
    // already been through DecideBufferSize. The FALSE below says that the buffers are not
    // read-only.
    HRESULT hr = pin->DecideBufferSize(allocator, request);
    if (FAILED(hr))
        return hr;
    return input->NotifyAllocator(allocator, FALSE);
}

} // namespace

// Our own allocator first: its buffers come and go without a call into the system, where the
// platform's take a semaphore for each. The downstream pin's when ours is refused.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** decided) {
    if (!pin || !decided)
        return E_POINTER;
    *decided = nullptr;

    ALLOCATOR_PROPERTIES request = {};
    // The result is ignored: a pin that states no requirements leaves the request zeroed, and an
    // alignment of 0 is then raised to 1, the smallest valid one.
    pin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0)
        request.cbAlign = 1;

    ComPtr<IMemAllocator> candidate;
    HRESULT hr = InitAllocator(candidate.Put());
    if (SUCCEEDED(hr) && candidate) {
        // DecideBufferSize may change the request it is given, so this try works on a copy and the
        // second one starts from what the downstream pin asked for.
        ALLOCATOR_PROPERTIES ours = request;
        hr = OfferAllocator(this, pin, candidate.Get(), &ours);
        if (SUCCEEDED(hr)) {
            *decided = candidate.Detach();
            return S_OK;
        }
    }

    hr = pin->GetAllocator(candidate.Put());
    if (FAILED(hr))
        return hr;
    hr = OfferAllocator(this, pin, candidate.Get(), &request);
    if (FAILED(hr))
        return hr;
    *decided = candidate.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** created) {
    return CMemAllocator::Create(created);
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    if (!allocator)
        return E_NOINTERFACE;
    // May block until a sample is free; a decommit releases the waiting caller with an error.
    return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!inputPin)
        return VFW_E_NOT_CONNECTED;
    return inputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    return connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    return connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    return connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    return connected->NewSegment(start, stop, rate);
}

HRESULT CBaseOutputPin::Active() {
    if (!allocator)
        return VFW_E_NO_ALLOCATOR;
    return allocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!allocator)
        return VFW_E_NO_ALLOCATOR;
    return allocator->Decommit();
}
