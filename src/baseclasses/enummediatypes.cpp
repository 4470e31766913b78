// CEnumMediaTypes: hands out task-allocated copies of a pin's types by position.
#include "amfilter.h"

#include <new>

// Walks a pin's media types by asking for one position after another until the pin answers
// something other than S_OK, so no count is needed. The version taken at construction or Reset is
// compared with the pin's before Next, Clone or a non-zero Skip goes on. After a mismatch these
// fail until Reset takes the new version and starts again from the first type.
CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* copyFrom)
    : CSingleInterface(TEXT("Media type enumerator"), IID_IEnumMediaTypes, 1),
      pin(ComPtr<CBasePin>::Share(pin)), position(copyFrom ? copyFrom->position : 0),
      version(copyFrom ? copyFrom->version : pin->GetMediaTypeVersion()) {}

BOOL CEnumMediaTypes::AreWeOutOfSync() {
    return pin->GetMediaTypeVersion() != version;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types,
                                                ULONG* fetched) {
    if (!types)
        return E_POINTER;
    if (!fetched && count != 1)
        return E_INVALIDARG;
    if (fetched)
        *fetched = 0;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG n = 0;
    while (n < count) {
        CMediaType type;
        if (pin->GetMediaType(position, &type) != S_OK)
            break;
        // The position moves on only once the copy exists, so a type that could not be copied is
        // tried again by the next call.
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy)
            break;
        types[n++] = copy;
        position++;
    }
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
    // At the start, the probe below would otherwise ask for position -1.
    if (count == 0)
        return S_OK;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    // Moves without a check, even past the end, then probes the last skipped type: from position
    // 1, Skip(2) moves to 3 and asks for position 2.
    position += static_cast<int>(count);
    CMediaType type;
    return pin->GetMediaType(position - 1, &type) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
    version = pin->GetMediaTypeVersion();
    position = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
    if (!copy)
        return E_POINTER;
    if (AreWeOutOfSync()) {
        *copy = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *copy = new (std::nothrow) CEnumMediaTypes(pin.Get(), this);
    return *copy ? S_OK : E_OUTOFMEMORY;
}
