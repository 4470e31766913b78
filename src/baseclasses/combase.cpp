// The module-wide object count and the non-delegating IUnknown.
#include "combase.h"

volatile LONG CBaseObject::objectCount = 0;

CBaseObject::CBaseObject(LPCTSTR) {
    InterlockedIncrement(&objectCount);
}

CBaseObject::~CBaseObject() {
    InterlockedDecrement(&objectCount);
}

LONG CBaseObject::ObjectsActive() {
    return objectCount;
}

// Not aggregated, the object is its own owner: its IUnknown calls land on the non-delegating
// methods, whose vtable slots match IUnknown's.
CUnknown::CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT*)
    : CBaseObject(name),
      owner(outer ? outer
                  : reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this))) {}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown))
        return GetInterface(reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this)),
                            ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refCount));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    LONG count = InterlockedDecrement(&refCount);
    if (count == 0) {
        // A count of one during destruction keeps a stray AddRef/Release pair in a destructor
        // from deleting the object twice.
        refCount = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT GetInterface(LPUNKNOWN unknown, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = unknown;
    unknown->AddRef();
    return S_OK;
}
