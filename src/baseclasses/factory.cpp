// The class factory over a template, and the module entries DllMain, DllGetClassObject and
// DllCanUnloadNow forward to.
#include "factory.h"

#include <new>

// Turns a class identifier into an object in two steps: ModuleGetClassObject finds the matching
// template and hands out a factory for it, then CreateInstance runs the template's creation
// function. This count of server locks is shared by the module's factories, and ModuleCanUnloadNow
// reads it together with the number of live objects. DllEntryPoint records the instance and tells
// the templates' init routines about loading and unloading.
volatile LONG CClassFactory::lockCount = 0;

CClassFactory::CClassFactory(const CFactoryTemplate* factoryTemplate)
    : CSingleInterface(TEXT("Class factory"), IID_IClassFactory, 0),
      factoryTemplate(factoryTemplate) {}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(LPUNKNOWN outer, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // An aggregated object hands its inner IUnknown only to its owner.
    if (outer && !IsEqualIID(riid, IID_IUnknown))
        return E_NOINTERFACE;

    HRESULT hr = S_OK;
    CUnknown* object = factoryTemplate->createInstance(outer, &hr);
    if (!object)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // The creation function can return an object and still report failure through hr. No reference
    // has been taken yet, so the object is deleted rather than released.
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    // The reference held around the query makes a failed query delete the object.
    object->NonDelegatingAddRef();
    // The non-delegating query reaches the object's own interfaces; with an outer object, the
    // delegating one would go to the outer instead.
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock) {
    if (lock)
        InterlockedIncrement(&lockCount);
    else
        InterlockedDecrement(&lockCount);
    return S_OK;
}

BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        DisableThreadLibraryCalls(instance);
        // Set before the init routines run, so that they can already use g_hInst.
        g_hInst = instance;
        for (int i = 0; i < g_cTemplates; i++) {
            if (g_Templates[i].initRoutine)
                g_Templates[i].initRoutine(TRUE, g_Templates[i].clsid);
        }
        break;
    }
    case DLL_PROCESS_DETACH:
        for (int i = 0; i < g_cTemplates; i++) {
            if (g_Templates[i].initRoutine)
                g_Templates[i].initRoutine(FALSE, g_Templates[i].clsid);
        }
        break;
    default:
        break;
    }
    return TRUE;
}

HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; i++) {
        if (!g_Templates[i].IsClassID(clsid))
            continue;
        auto* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
        if (!factory)
            return E_OUTOFMEMORY;
        // The factory is built with 0 where the enumerators pass 1, so the caller's reference is
        // added here.
        factory->AddRef();
        *ppv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleCanUnloadNow() {
    return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0) ? S_FALSE : S_OK;
}
