// IAMPushSource on the output pin: how a graph learns that the pin is a live source, whose
// samples come at the network's pace, stamped from their arrival.
#include "DatagramOutputPin.h"

HRESULT STDMETHODCALLTYPE DatagramOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IAMPushSource || riid == IID_IAMLatency) {
        if (!ppv)
            return E_POINTER;
        return GetInterface(static_cast<IAMPushSource*>(this), ppv);
    }
    if (riid == IID_IFormatChanges) {
        if (!ppv)
            return E_POINTER;
        return GetInterface(static_cast<IFormatChanges*>(this), ppv);
    }
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::GetLatency(REFERENCE_TIME* latency) {
    if (!latency)
        return E_POINTER;
    // What the queue gathers before it delivers: its refill mark (the latency asked for, raised
    // after underruns), in 100 ns units.
    *latency = static_cast<REFERENCE_TIME>(queue.Status().markMs) * 10000;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::GetPushSourceFlags(ULONG* flags) {
    if (!flags)
        return E_POINTER;
    // None set: live, and any rate matching is the renderer's.
    *flags = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::SetPushSourceFlags(ULONG) {
    // The flags describe the filter; nobody else sets them.
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::SetStreamOffset(REFERENCE_TIME offset) {
    streamOffset = offset;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::GetStreamOffset(REFERENCE_TIME* offset) {
    if (!offset)
        return E_POINTER;
    *offset = streamOffset;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::GetMaxStreamOffset(REFERENCE_TIME* offset) {
    if (!offset)
        return E_POINTER;
    *offset = maxStreamOffset;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DatagramOutputPin::SetMaxStreamOffset(REFERENCE_TIME offset) {
    maxStreamOffset = offset;
    return S_OK;
}
