// CBaseFilter: the filter state, the graph it belongs to, its clock and its pins' activation.
#include "amfilter.h"
#include "factory.h"

#include <ComPtr.h>

#include <new>

#include <evcode.h>
#include <uuids.h>

// Keeps a filter's state, clock, graph and name, and moves its connected pins between stopped,
// paused and running. Pause activates the pins, Run starts them with the stream's start time and
// goes through Pause first when the filter is stopped, and Stop deactivates them. The pins come
// from GetPinCount and GetPin, so every walk over them follows that index order. State changes and
// graph changes are made under filterLock, while NotifyEvent works without it. JoinFilterGraph
// supplies the event sink that NotifyEvent uses, and Run supplies the start time that StreamTime
// subtracts from the clock.
CBaseFilter::CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid,
                         HRESULT* phr)
    : CUnknown(name, outer, phr), filterLock(lock), clsid(clsid) {}

CBaseFilter::~CBaseFilter() {
    delete[] filterName;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three ids.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
        IsEqualIID(riid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMovieSetup))
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* id) {
    if (!id)
        return E_POINTER;
    *id = clsid;
    return S_OK;
}

// Answers at once and ignores the timeout, since the transitions here are finished when Stop,
// Pause or Run returns. A derived filter that completes a transition later has to override this.
HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD, FILTER_STATE* current) {
    if (!current)
        return E_POINTER;
    *current = state;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* newClock) {
    CAutoLock lock(filterLock);
    clock = ComPtr<IReferenceClock>::Share(newClock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** current) {
    if (!current)
        return E_POINTER;
    CAutoLock lock(filterLock);
    clock.CopyTo(current);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Stop() {
    CAutoLock lock(filterLock);
    HRESULT hr = S_OK;
    if (state != State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; i++) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            // A failing pin does not end the loop: the remaining pins still have to be
            // deactivated. The first failure is the one reported, so results of S_OK, E_FAIL and
            // E_OUTOFMEMORY give E_FAIL, and the state becomes stopped regardless.
            HRESULT pinHr = pin->Inactive();
            if (FAILED(pinHr) && SUCCEEDED(hr))
                hr = pinHr;
        }
    }
    state = State_Stopped;
    return hr;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Pause() {
    CAutoLock lock(filterLock);
    // Pins are activated only on the way up from stopped. Going from running to paused makes no
    // pin calls here and just changes the state.
    if (state == State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; i++) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                // The filter stays stopped: the pins already started go back.
                for (int j = 0; j < i; j++) {
                    // Undoes pins 0 to i - 1 and leaves out the one that failed. If pin 2 fails,
                    // pins 0 and 1 get Inactive, provided they are connected.
                    CBasePin* started = GetPin(j);
                    if (started && started->IsConnected())
                        started->Inactive();
                }
                return hr;
            }
        }
    }
    state = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME start) {
    // Pause takes the same lock again further down, so filterLock must allow the owning thread to
    // re-enter.
    CAutoLock lock(filterLock);
    // Set before any pin runs, so a pin that asks for the stream time from its Run gets the new
    // base. A repeated Run on a running filter changes this value and calls no pins.
    startTime = start;
    if (state == State_Stopped) {
        // The derived filter's own Pause, so its pause step runs on the way to Running too.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (state != State_Running) {
        int count = GetPinCount();
        for (int i = 0; i < count; i++) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            HRESULT hr = pin->Run(start);
            if (FAILED(hr))
                return hr;
        }
    }
    state = State_Running;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins)
        return E_POINTER;
    *pins = new (std::nothrow) CEnumPins(this, nullptr);
    return *pins ? S_OK : E_OUTOFMEMORY;
}

// Matches the id against what each pin's QueryId returns, which by default is the pin's name. The
// comparison is case-sensitive, and with duplicate names the lowest index wins.
HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR id, IPin** found) {
    if (!found)
        return E_POINTER;
    *found = nullptr;
    if (!id)
        return E_POINTER;
    CAutoLock lock(filterLock);
    int count = GetPinCount();
    for (int i = 0; i < count; i++) {
        CBasePin* pin = GetPin(i);
        if (!pin)
            continue;
        LPWSTR pinId = nullptr;
        if (FAILED(pin->QueryId(&pinId)))
            continue;
        bool same = lstrcmpW(pinId, id) == 0;
        // QueryId hands over a task-memory string, so it is freed here on both the matching and
        // the non-matching path.
        CoTaskMemFree(pinId);
        if (same) {
            *found = pin;
            // The caller owns this reference; for a CBasePin it is counted on the filter as well.
            pin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info)
        return E_POINTER;
    CAutoLock lock(filterLock);
    info->achName[0] = L'\0';
    // Longer names are cut to MAX_FILTER_NAME - 1 characters plus the terminator.
    if (filterName)
        lstrcpynW(info->achName, filterName, MAX_FILTER_NAME);
    // The graph is handed out with its own reference, which the caller must release; it is null
    // when the filter is in no graph.
    info->pGraph = graph;
    if (graph)
        graph->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* newGraph, LPCWSTR name) {
    CAutoLock lock(filterLock);
    graph = newGraph;
    // Cleared first, so that leaving a graph, or joining one without an event sink, does not keep
    // the previous graph's sink.
    eventSink = nullptr;
    if (graph) {
        // The graph outlives its filters; a reference here would keep it alive for ever, so
        // the queried one goes at once and the pointer stays as long as the graph.
        ComPtr<IMediaEventSink> sink;
        if (SUCCEEDED(sink.QueryFrom(graph, IID_IMediaEventSink)))
            eventSink = sink.Get();
    }
    delete[] filterName;
    // Nulled before the allocation, so that a failure leaves no pointer to freed memory for the
    // destructor or QueryFilterInfo.
    filterName = nullptr;
    if (name) {
        size_t length = lstrlenW(name) + 1;
        filterName = new (std::nothrow) WCHAR[length];
        if (!filterName)
            return E_OUTOFMEMORY;
        lstrcpyW(filterName, name);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR*) {
    return E_NOTIMPL;
}

namespace {

// Prefers IFilterMapper2 and falls back to the older IFilterMapper only when the newer mapper
// cannot be created; a failed registration is returned without a second try. COM must be
// initialised on the calling thread.
HRESULT RegisterSetup(const AMOVIESETUP_FILTER* setup, BOOL doRegister) {
    ComPtr<IFilterMapper2> mapper2;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, mapper2.PutVoid());
    if (SUCCEEDED(hr))
        return AMovieSetupRegisterFilter2(setup, mapper2.Get(), doRegister);
    ComPtr<IFilterMapper> mapper;
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          mapper.PutVoid());
    if (FAILED(hr))
        return hr;
    return AMovieSetupRegisterFilter(setup, mapper.Get(), doRegister);
}

} // namespace

HRESULT STDMETHODCALLTYPE CBaseFilter::Register() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    // No setup data means there is nothing to register, which is reported as S_FALSE and so still
    // passes SUCCEEDED.
    if (!setup)
        return S_FALSE;
    return RegisterSetup(setup, TRUE);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Unregister() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup)
        return S_FALSE;
    return RegisterSetup(setup, FALSE);
}

// Gives the time since the start passed to Run, in 100 ns units. With the clock at 50,000,000 and
// a start of 30,000,000 the result is 20,000,000, or two seconds. It is negative while the start
// time still lies ahead.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* streamTime) {
    if (!streamTime)
        return E_POINTER;
    if (!clock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    HRESULT hr = clock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    *streamTime = now - startTime;
    return S_OK;
}

// No lock: the streaming thread calls this while the graph's thread may hold the filter lock
// waiting for that same thread.
HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    // Read once, so that the test and the call use the same pointer.
    IMediaEventSink* sink = eventSink;
    if (!sink)
        return E_NOTIMPL;
    // For EC_COMPLETE the caller's param2 is replaced by this filter's IBaseFilter pointer, which
    // tells the graph who has finished.
    if (code == EC_COMPLETE)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}

BOOL CBaseFilter::IsActive() {
    CAutoLock lock(filterLock);
    // Paused counts as active too, since the pins are already activated in that state.
    return state != State_Stopped;
}
