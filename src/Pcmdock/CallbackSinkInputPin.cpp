// The sink's input pin.
#include "CallbackSinkInputPin.h"

#include "CallbackSinkFilter.h"
#include "PcmWave.h"

#include <uuids.h>
#include <vfwmsgs.h>

CallbackSinkInputPin::CallbackSinkInputPin(CallbackSinkFilter* owner, HRESULT* phr)
    : CRenderedInputPin(TEXT("CallbackSinkInputPin"), owner, &lock, phr, L"Input"), owner(owner) {}

CallbackSinkInputPin::~CallbackSinkInputPin() {}

HRESULT CallbackSinkInputPin::CheckMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    PcmWave wave;
    if (!ReadPcmWave(*type, &wave))
        return VFW_E_NO_ACCEPTABLE_TYPES;
    return wave.bitsPerSample == 16 || wave.bitsPerSample == 24 ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CallbackSinkInputPin::GetMediaType(int position, CMediaType* type) {
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_E_NO_ACCEPTABLE_TYPES;
    type->SetType(&MEDIATYPE_Audio);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CallbackSinkInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CallbackSinkInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    // Whatever the callback answers, the sample counts as taken.
    owner->DeliverSample(data, sample->GetActualDataLength());
    return S_OK;
}

// The callback may wait for room in the player's output, up to about 2 s.
HRESULT STDMETHODCALLTYPE CallbackSinkInputPin::ReceiveCanBlock() {
    return S_OK;
}
