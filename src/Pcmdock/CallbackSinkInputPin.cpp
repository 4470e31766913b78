// The sink's input pin.
#include "CallbackSinkInputPin.h"

#include "CallbackSinkFilter.h"
#include "PcmWave.h"

#include <TaskMediaType.h>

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
    TakeSampleType(sample);
    // Whatever the callback answers, the sample counts as taken.
    owner->DeliverSample(data, sample->GetActualDataLength());
    return S_OK;
}

// A decoder's output that changes its format mid-stream (HE-AAC's SBR doubling the rate) says so
// on the first sample of the new format; the connection's type follows, so GetFormat reads it.
void CallbackSinkInputPin::TakeSampleType(IMediaSample* sample) {
    TaskMediaType changed;
    if (sample->GetMediaType(changed.Put()) != S_OK || !changed)
        return;
    HRESULT hr = S_OK;
    CMediaType type(*changed.Get(), &hr);
    if (FAILED(hr) || CheckMediaType(&type) != S_OK)
        return;
    CAutoLock locked(&lock);
    mt.Set(type);
}

// The callback may wait for room in the player's output, up to about 2 s.
HRESULT STDMETHODCALLTYPE CallbackSinkInputPin::ReceiveCanBlock() {
    return S_OK;
}
