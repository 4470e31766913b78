// CEnumPins: walks a filter's pins by index; a change of the filter's pins puts it out of sync.
#include "amfilter.h"

#include <new>

// Walks a filter's pins by index up to the count the filter reports, and adds a reference to each
// pin for the caller. The filter's pin version guards the index: once it differs from the stored
// one, Next, Skip and Clone fail until Reset takes the new version and returns to the first pin. A
// clone starts with the original's position and version.
CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* copyFrom)
    : CSingleInterface(TEXT("Pin enumerator"), IID_IEnumPins, 1),
      filter(ComPtr<CBaseFilter>::Share(filter)), position(copyFrom ? copyFrom->position : 0),
      version(copyFrom ? copyFrom->version : filter->GetPinVersion()) {}

BOOL CEnumPins::AreWeOutOfSync() {
    return filter->GetPinVersion() != version;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins)
        return E_POINTER;
    // Without fetched, a caller asking for several pins could not learn how many it has to
    // release.
    if (!fetched && count != 1)
        return E_INVALIDARG;
    if (fetched)
        *fetched = 0;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG n = 0;
    int total = filter->GetPinCount();
    while (n < count && position < total) {
        CBasePin* pin = filter->GetPin(position);
        if (!pin)
            break;
        position++;
        pins[n] = pin;
        pin->AddRef();
        n++;
    }
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    int left = filter->GetPinCount() - position;
    // left is clamped at zero because a negative value would turn into a huge ULONG. With three
    // pins and position 1, left is 2: Skip(2) succeeds at position 3, while Skip(5) also stops at
    // 3 but returns S_FALSE.
    if (count > static_cast<ULONG>(left > 0 ? left : 0)) {
        position += left > 0 ? left : 0;
        return S_FALSE;
    }
    position += static_cast<int>(count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
    version = filter->GetPinVersion();
    position = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** copy) {
    if (!copy)
        return E_POINTER;
    if (AreWeOutOfSync()) {
        *copy = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *copy = new (std::nothrow) CEnumPins(filter.Get(), this);
    return *copy ? S_OK : E_OUTOFMEMORY;
}
