// The source filter object: construction, interfaces, state changes, the reception's life and
// IDatagramSource.
#include "DatagramSourceFilter.h"

#include "DatagramOutputPin.h"
#include "OpenFailure.h"

#include <cstring>
#include <new>
#include <utility>

static_assert(ReceptionConfig::defaultWatchdogSeconds == DefaultWatchdogSeconds,
              "one default for the watchdog");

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
    // The pin adds itself to the base's array as pin 0.
    if (!new (std::nothrow) DatagramOutputPin(phr, this) && phr && SUCCEEDED(*phr))
        *phr = E_OUTOFMEMORY;
}

DatagramSourceFilter::~DatagramSourceFilter() {
    // The worker must be gone before the pin it queues into: the close waits for it.
    CloseReception();
}

DatagramOutputPin* DatagramSourceFilter::OutputPin() {
    return pinCount > 0 && streams ? static_cast<DatagramOutputPin*>(streams[0]) : nullptr;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::NonDelegatingQueryInterface(REFIID riid,
                                                                            void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IDatagramSource)
        return GetInterface(static_cast<IDatagramSource*>(this), ppv);
    if (riid == IID_IReceptionOptions)
        return GetInterface(static_cast<IReceptionOptions*>(this), ppv);
    if (riid == IID_IQueueLevel)
        return GetInterface(static_cast<IQueueLevel*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IFileSourceFilter)
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

bool DatagramSourceFilter::SetActive(bool on) {
    // The base's Run holds the state lock when it calls Pause: only the short access lock is
    // taken here, never receptionLock.
    CAutoLock access(&receptionAccess);
    if (on && !(reception && reception->IsStreamDetected()))
        return false;
    active = on;
    if (reception)
        reception->SetWatching(on);
    return true;
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::Run(REFERENCE_TIME start) {
    DatagramOutputPin* pin = OutputPin();
    if (!pin || !SetActive(true))
        return E_FAIL;
    pin->RunStream();
    return CSource::Run(start);
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::Pause() {
    DatagramOutputPin* pin = OutputPin();
    if (!pin || !SetActive(true))
        return E_FAIL;
    bool running = false;
    {
        CAutoLock state(pStateLock());
        running = GetFilterState() == State_Running;
    }
    // From running, the graph has paused the renderers first, and a paused renderer holds the
    // streaming thread in its Receive until it runs or stops: the thread cannot answer a
    // command now, and it needs none (it delivers on as soon as the renderer lets it).
    if (running)
        pin->StartPlayout();
    else
        pin->PauseStream();
    return CSource::Pause();
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::Stop() {
    SetActive(false);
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

HRESULT DatagramSourceFilter::OpenReception() {
    CAutoLock opening(&receptionLock);
    CloseLocked();
    return OpenLocked();
}

HRESULT DatagramSourceFilter::CloseReception() {
    CAutoLock opening(&receptionLock);
    CloseLocked();
    return S_OK;
}

HRESULT DatagramSourceFilter::Reopen() {
    DatagramOutputPin* pin = OutputPin();
    if (!pin)
        return E_FAIL;
    CAutoLock opening(&receptionLock);
    {
        // A connected pin keeps its reception; the values take effect at the next
        // reconfiguration.
        CAutoLock state(pStateLock());
        if (pin->IsConnected())
            return S_FALSE;
    }
    // No state lock while closing: the worker may be waiting for it to set the pin's type.
    CloseLocked();
    // The values stay stored when the reception cannot open (GetServer reads them back).
    return OpenLocked();
}

HRESULT DatagramSourceFilter::OpenLocked() {
    DatagramOutputPin* pin = OutputPin();
    if (!pin)
        return E_FAIL;
    ReceptionConfig snapshot;
    {
        CAutoLock held(&configLock);
        snapshot = config;
    }
    std::unique_ptr<Reception> opened(new (std::nothrow) Reception(snapshot, *pin));
    if (!opened)
        return E_OUTOFMEMORY;
    const HRESULT hr = opened->Open();
    CAutoLock access(&receptionAccess);
    DescribeOpenFailure(hr, snapshot, openRefusal, sizeof openRefusal);
    if (FAILED(hr))
        return hr;
    opened->SetWatching(active);
    reception = std::move(opened);
    return hr;
}

void DatagramSourceFilter::CloseLocked() {
    std::unique_ptr<Reception> closing;
    {
        CAutoLock access(&receptionAccess);
        closing = std::move(reception);
    }
    // Outside the access lock: the close waits for the worker. What it queued stays ahead of
    // the next reception's stream.
    closing.reset();
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::SetServer(const char* address, int port) {
    if (!address)
        return E_POINTER;
    if (strnlen(address, AddressSize) >= static_cast<size_t>(AddressSize) || port < 1 ||
        port > 65535)
        return E_INVALIDARG;
    if (!OutputPin())
        return E_FAIL;
    {
        // "S@G" must name a unicast source and a multicast group; a server without '@' is
        // judged when the reception opens.
        CAutoLock held(&configLock);
        if (!config.SetServerText(address))
            return E_INVALIDARG;
        config.SetPort(port);
        configured = true;
    }
    return Reopen();
}

HRESULT STDMETHODCALLTYPE DatagramSourceFilter::GetServer(char* address, int* port) {
    if (!address || !port)
        return E_POINTER;
    CAutoLock held(&configLock);
    std::memset(address, 0, AddressSize);
    std::memcpy(address, config.ServerText(), std::strlen(config.ServerText()) + 1);
    *port = config.Port();
    return S_OK;
}

int DatagramSourceFilter::GetDroppedCount() {
    DatagramOutputPin* pin = OutputPin();
    return pin ? pin->QueueStatus().dropped : 0;
}

int DatagramSourceFilter::GetBufferedCount() {
    DatagramOutputPin* pin = OutputPin();
    return pin ? pin->QueueStatus().buffered : 0;
}

bool DatagramSourceFilter::HasReception() {
    CAutoLock access(&receptionAccess);
    return reception != nullptr;
}

bool DatagramSourceFilter::IsStreamDetected() {
    CAutoLock access(&receptionAccess);
    return reception && reception->IsStreamDetected();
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
