// The source filter object: construction, interfaces, state changes and IDatagramSource.
#include "DatagramSourceFilter.h"

#include "AddressOptions.h"
#include "DatagramOutputPin.h"

#include <cstring>
#include <new>

CUnknown* WINAPI DatagramSourceFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    HRESULT ignored = S_OK;
    if (!phr)
        phr = &ignored;
    *phr = S_OK;
    try {
        auto* filter = new (std::nothrow) DatagramSourceFilter(outer, phr);
        if (!filter)
            *phr = E_OUTOFMEMORY;
        return filter;
    } catch (...) {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
}

DatagramSourceFilter::DatagramSourceFilter(LPUNKNOWN outer, HRESULT* phr)
    : CSource(nullptr, outer, CLSID_DatagramSourceFilter, phr) {
    membership.imr_multiaddr.s_addr = INADDR_NONE;
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    // The pin adds itself to the base's array as pin 0.
    if (!new (std::nothrow) DatagramOutputPin(phr, this) && phr && SUCCEEDED(*phr))
        *phr = E_OUTOFMEMORY;
}

DatagramSourceFilter::~DatagramSourceFilter() {
    // The worker must be gone before any member (or the pin it queues into) goes: the close
    // waits for it.
    CloseReception();
    CoTaskMemFree(loadedName);
}

DatagramOutputPin* DatagramSourceFilter::OutputPin() {
    return pinCount > 0 && streams ? static_cast<DatagramOutputPin*>(streams[0]) : nullptr;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::NonDelegatingQueryInterface(REFIID riid,
                                                                            void** ppv) {
    if (riid == IID_IDatagramSource) {
        if (!ppv)
            return E_POINTER;
        return GetInterface(static_cast<IDatagramSource*>(this), ppv);
    }
    if (riid == IID_IReceptionOptions) {
        if (!ppv)
            return E_POINTER;
        return GetInterface(static_cast<IReceptionOptions*>(this), ppv);
    }
    if (riid == IID_ISpecifyPropertyPages) {
        if (!ppv)
            return E_POINTER;
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    if (riid == IID_IFileSourceFilter) {
        if (!ppv)
            return E_POINTER;
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    }
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::Run(REFERENCE_TIME start) {
    DatagramOutputPin* pin = OutputPin();
    if (!streamDetected || !pin)
        return E_FAIL;
    pin->RunStream();
    queueingEnabled = true;
    WakeWorker();
    return CSource::Run(start);
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::Pause() {
    DatagramOutputPin* pin = OutputPin();
    if (!streamDetected || !pin)
        return E_FAIL;
    queueingEnabled = true;
    WakeWorker();
    pin->PauseStream();
    return CSource::Pause();
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::Stop() {
    queueingEnabled = false;
    if (DatagramOutputPin* pin = OutputPin())
        pin->StopStream();
    return CSource::Stop();
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetState(DWORD timeoutMs, FILTER_STATE* state) {
    HRESULT hr = CSource::GetState(timeoutMs, state);
    if (hr == S_OK && *state == State_Paused)
        return VFW_S_CANT_CUE;
    return hr;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::SetServer(const char* address, int port) {
    if (!address)
        return E_POINTER;
    const size_t length = strnlen(address, AddressSize);
    if (length >= static_cast<size_t>(AddressSize))
        return E_INVALIDARG;
    // "S@G" must name a unicast source and a multicast group; a server without '@' is judged
    // when the reception opens, as always.
    AddressOptions::ServerParts parts;
    if (!AddressOptions::ParseServerText(address, &parts))
        return E_INVALIDARG;
    if (!OutputPin())
        return E_FAIL;
    std::memcpy(addressText, address, length + 1);
    this->port = port;
    return Reopen();
}

HRESULT DatagramSourceFilter::Reopen() {
    DatagramOutputPin* pin = OutputPin();
    if (!pin)
        return E_FAIL;
    // A connected pin keeps its reception; the values take effect at the next reconfiguration.
    if (pin->IsConnected())
        return S_FALSE;
    CloseReception();
    // The values stay stored when the reception cannot open (GetServer reads them back).
    return OpenReception();
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetServer(char* address, int* port) {
    if (!address || !port)
        return E_POINTER;
    std::memcpy(address, addressText, AddressSize);
    *port = this->port;
    return S_OK;
}

int DatagramSourceFilter::GetDroppedCount() {
    DatagramOutputPin* pin = OutputPin();
    return pin ? pin->GetDroppedCount() : 0;
}

int DatagramSourceFilter::GetBufferedCount() {
    DatagramOutputPin* pin = OutputPin();
    return pin ? pin->GetBufferedCount() : 0;
}

bool DatagramSourceFilter::IsStreamDetected() {
    CAutoLock lock(&detectionLock);
    return streamDetected;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetPages(CAUUID* pages) {
    if (!pages)
        return E_POINTER;
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    pages->pElems[0] = CLSID_SourcePropertyPage;
    pages->pElems[1] = CLSID_NetworkPropertyPage;
    pages->cElems = 2;
    return S_OK;
}
