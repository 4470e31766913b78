// COM object foundations of the base-class layer: the module-wide object count, the
// non-delegating IUnknown with aggregation, and helpers to hand out interfaces.
#pragma once

#include <windows.h>
#include <objbase.h>

// Every object of the layer counts itself here, so a module knows when it may unload.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR name);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive();

private:
    static volatile LONG objectCount;
};

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// The inner IUnknown of an object that may be aggregated: the object's own IUnknown methods
// forward to the owner (the outer object, or this inner IUnknown when not aggregated).
class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr = nullptr);
    ~CUnknown() override {}

    LPUNKNOWN GetOwner() const { return owner; }

    // INonDelegatingUnknown
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    volatile LONG refCount = 0;

private:
    LPUNKNOWN const owner;
};

// A standalone object (never aggregated) that answers IUnknown and one interface I.
template <class I> class CSingleInterface : public I, public CBaseObject {
public:
    CSingleInterface(LPCTSTR name, REFIID iid, LONG initialRefs)
        : CBaseObject(name), iid(iid), refCount(initialRefs) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refCount));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG count = InterlockedDecrement(&refCount);
        if (count == 0) {
            delete this;
            return 0;
        }
        return static_cast<ULONG>(count);
    }

private:
    const IID iid;
    volatile LONG refCount;
};

// Hands out an interface pointer with a reference added.
HRESULT GetInterface(LPUNKNOWN unknown, void** ppv);

// Forwards the IUnknown methods of an interface to the object's owner.
#define DECLARE_IUNKNOWN                                                                           \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {                   \
        return GetOwner()->QueryInterface(riid, ppv);                                              \
    }                                                                                              \
    ULONG STDMETHODCALLTYPE AddRef() override {                                                    \
        return GetOwner()->AddRef();                                                               \
    }                                                                                              \
    ULONG STDMETHODCALLTYPE Release() override {                                                   \
        return GetOwner()->Release();                                                              \
    }
