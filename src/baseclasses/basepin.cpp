// CBasePin: connection by type agreement, disconnection and the pin's descriptions.
#include "amfilter.h"

#include <new>

#include <TaskMediaType.h>

namespace {

// Refusals that say only "not this type": a more telling failure of another attempt wins.
bool IsTypeRefusal(HRESULT hr) {
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED ||
           hr == VFW_E_NO_ACCEPTABLE_TYPES;
}

// Both ends of a connection refuse it alike while the pin is connected or its filter is not
// stopped; the caller holds the pin's lock.
HRESULT CanConnect(const CBasePin& pin) {
    // Connection is tested before state, so a connected pin of a running filter answers
    // VFW_E_ALREADY_CONNECTED, not VFW_E_NOT_STOPPED.
    if (pin.IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (!pin.IsStopped())
        return VFW_E_NOT_STOPPED;
    return S_OK;
}

} // namespace

CBasePin::CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   LPCWSTR name, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr, phr), filter(filter), pinLock(lock), direction(direction) {
    if (name) {
        // One WCHAR more than the length, for the terminator: a four-letter name takes five. The
        // allocation does not throw; a failure goes out through phr and leaves no name to copy
        // into.
        pinName = new (std::nothrow) WCHAR[lstrlenW(name) + 1];
        if (pinName)
            lstrcpyW(pinName, name);
        else if (phr)
            *phr = E_OUTOFMEMORY;
    }
}

CBasePin::~CBasePin() {
    delete[] pinName;
}

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl))
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin lives as long as its filter: its references are the filter's.
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() {
    // refCount is only a tally here: nothing in the pin's own counting deletes it, and the count
    // returned is the filter's.
    InterlockedIncrement(&refCount);
    return filter->AddRef();
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() {
    // This must precede the filter's Release, which may drop the last reference and end the pin
    // too; no member is touched after it.
    InterlockedDecrement(&refCount);
    return filter->Release();
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin)
        return E_POINTER;
    CAutoLock lock(pinLock);
    HRESULT hr = CanConnect(*this);
    if (FAILED(hr))
        return hr;
    if (!type)
        return AgreeMediaType(receivePin, nullptr);
    // Copying the format block can fail, and the constructor can report that only through hr.
    CMediaType partial(*type, &hr);
    if (FAILED(hr))
        return hr;
    return AgreeMediaType(receivePin, &partial);
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type)
        return E_POINTER;
    CAutoLock lock(pinLock);
    HRESULT hr = CanConnect(*this);
    if (FAILED(hr))
        return hr;

    // Every failure from here on goes through BreakConnect, which therefore also runs when
    // CompleteConnect has not.
    hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered(*type, &hr);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(&offered);
    // S_FALSE is a success code but still a refusal, so only S_OK accepts. It is turned into a
    // failure code, or the connecting pin would take the connection as made.
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Set before SetMediaType and CompleteConnect, so both already see the pin as connected; the
    // failure path below takes it back.
    connected = ComPtr<IPin>::Share(connector);
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    connected.Reset();
    BreakConnect();
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
    CAutoLock lock(pinLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!connected)
        return S_FALSE;
    // Unlike the failure paths of connecting, this runs while connected still holds the other pin.
    // If it fails, the connection stays in place. Only this side is undone: the other pin needs
    // its own Disconnect.
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    connected.Reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin) {
    if (!pin)
        return E_POINTER;
    CAutoLock lock(pinLock);
    connected.CopyTo(pin);
    return connected ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type)
        return E_POINTER;
    CAutoLock lock(pinLock);
    if (!connected) {
        *type = AM_MEDIA_TYPE();
        type->bFixedSizeSamples = TRUE;
        type->lSampleSize = 1;
        return VFW_E_NOT_CONNECTED;
    }
    // A deep copy: the caller owns the format block and frees it.
    return CopyMediaType(type, &mt);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info)
        return E_POINTER;
    // The filter pointer goes out with a reference that the caller must release.
    info->pFilter = filter;
    filter->AddRef();
    info->achName[0] = L'\0';
    // A longer name is cut to MAX_PIN_NAME - 1 characters plus the terminator.
    if (pinName)
        lstrcpynW(info->achName, pinName, MAX_PIN_NAME);
    info->dir = direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* pinDirection) {
    if (!pinDirection)
        return E_POINTER;
    *pinDirection = direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id) {
    if (!id)
        return E_POINTER;
    // An unnamed pin gives an empty string as its identifier, not null.
    LPCWSTR name = pinName ? pinName : L"";
    // The caller frees the string with CoTaskMemFree, so it cannot come from new. The size is in
    // bytes: "Out" needs (3 + 1) * 2 = 8.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((lstrlenW(name) + 1) * sizeof(WCHAR)));
    *id = copy;
    if (!copy)
        return E_OUTOFMEMORY;
    lstrcpyW(copy, name);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type)
        return E_POINTER;
    HRESULT hr = S_OK;
    CMediaType offered(*type, &hr);
    if (FAILED(hr))
        return hr;
    // Failure codes of CheckMediaType also become S_FALSE; the errors returned are for a null type
    // or a failed copy.
    return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types)
        return E_POINTER;
    *types = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *types ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin**, ULONG*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                               double rate) {
    segmentStart = start;
    segmentStop = stop;
    segmentRate = rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter*, Quality) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl* sink) {
    CAutoLock lock(pinLock);
    qualitySink = sink;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    return mt.Set(*type);
}

HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
    // The base offers no types. VFW_S_NO_MORE_ITEMS is a success code, so a caller must compare
    // with S_OK to know whether it got a type.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION other;
    HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr))
        return hr;
    return other == direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

// One type, complete: our checks, then the receiving pin's, then CompleteConnect. Anything that
// fails leaves the pin as it was before.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    if (hr == S_OK) {
        // Recorded before the other pin is called, so that this pin already counts as connected
        // during SetMediaType and ReceiveConnection.
        connected = ComPtr<IPin>::Share(receivePin);
        hr = SetMediaType(type);
        if (SUCCEEDED(hr)) {
            hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(receivePin);
                if (SUCCEEDED(hr))
                    return S_OK;
                // The other pin has already completed its side; without this it would stay
                // connected to a pin that gave up.
                receivePin->Disconnect();
            }
        }
    } else if (SUCCEEDED(hr)) {
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    connected.Reset();
    BreakConnect();
    return hr;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial,
                                IEnumMediaTypes* types) {
    // The walk starts at the first type, wherever the enumerator stood.
    HRESULT hr = types->Reset();
    if (FAILED(hr))
        return hr;
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    // Bounded: an enumerator that never ends must not hold the connection for ever.
    for (int i = 0; i < 4096; i++) {
        TaskMediaType offered;
        ULONG fetched = 0;
        // An error from the enumerator ends the walk just as its end does; the result is then the
        // failure gathered so far.
        if (types->Next(1, offered.Put(), &fetched) != S_OK || fetched != 1 || !offered)
            break;
        hr = S_OK;
        CMediaType candidate(*offered.Get(), &hr);
        // The candidate holds its own copy, so the enumerator's record can go before the attempt.
        offered.Reset();
        if (FAILED(hr))
            return hr;
        if (partial && !candidate.MatchesPartial(partial))
            continue;
        // The first type that connects wins, so the enumerator's order is the order of preference.
        hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr))
            return S_OK;
        // The last telling failure is kept: attempts ending in VFW_E_TYPE_NOT_ACCEPTED,
        // E_OUTOFMEMORY and E_INVALIDARG return E_OUTOFMEMORY.
        if (!IsTypeRefusal(hr))
            failure = hr;
    }
    return failure;
}

// The receiving pin's types first, then ours.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* partial) {
    // A fully specified type gets one attempt, with no fallback to the enumerated types.
    if (partial && !partial->IsPartiallySpecified())
        return AttemptConnection(receivePin, partial);

    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int round = 0; round < 2; round++) {
        ComPtr<IEnumMediaTypes> types;
        HRESULT hr =
            round == 0 ? receivePin->EnumMediaTypes(types.Put()) : EnumMediaTypes(types.Put());
        // A pin that cannot list its types does not end the search; the other pin's list may still
        // serve.
        if (FAILED(hr) || !types)
            continue;
        hr = TryMediaTypes(receivePin, partial, types.Get());
        if (SUCCEEDED(hr))
            return S_OK;
        // If the first round gives E_OUTOFMEMORY and the second VFW_E_NO_ACCEPTABLE_TYPES, the
        // caller still gets E_OUTOFMEMORY.
        if (!IsTypeRefusal(hr))
            failure = hr;
    }
    return failure;
}
