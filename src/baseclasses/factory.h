// A module's class factories over its template table, its entry points and its registration.
// Each module defines g_Templates, g_cTemplates and RegisterModuleExtras; its Dll* exports
// (src/common/ModuleExports.cpp) forward here.
#pragma once

#include "combase.h"
#include "setup.h"

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN outer, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
    const WCHAR* name;
    const CLSID* clsid;
    LPFNNewCOMObject createInstance;
    LPFNInitRoutine initRoutine;           // may be null
    const AMOVIESETUP_FILTER* setupFilter; // null for classes that are no filters

    BOOL IsClassID(REFCLSID id) const { return IsEqualCLSID(*clsid, id); }
};

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// What a module registers beyond its templates (doRegister), or removes, just before they
// are; best effort: DllRegisterServer and DllUnregisterServer answer for the templates alone.
void RegisterModuleExtras(BOOL doRegister);

// The module instance, recorded at process attach.
extern HINSTANCE g_hInst;

class CClassFactory : public CSingleInterface<IClassFactory> {
public:
    explicit CClassFactory(const CFactoryTemplate* factoryTemplate);

    // Aggregation only when IUnknown is asked for.
    HRESULT STDMETHODCALLTYPE CreateInstance(LPUNKNOWN outer, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    static BOOL IsLocked() { return lockCount > 0; }

private:
    const CFactoryTemplate* const factoryTemplate;
    static volatile LONG lockCount;
};

// The bodies of a module's exports.
BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);
HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT ModuleCanUnloadNow();

// Registers (or unregisters) every template's COM server and every template's filter setup
// data with the filter mapper (IFilterMapper2, else IFilterMapper).
HRESULT AMovieDllRegisterServer2(BOOL doRegister);

// Pieces of the above, for modules that register more.
HRESULT AMovieSetupRegisterServer(const CLSID& clsid, LPCWSTR description, LPCWSTR path,
                                  LPCWSTR threadingModel = L"Both",
                                  LPCWSTR serverType = L"InprocServer32");
HRESULT AMovieSetupUnregisterServer(const CLSID& clsid);
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* filter, IFilterMapper2* mapper,
                                   BOOL doRegister);
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* filter, IFilterMapper* mapper,
                                  BOOL doRegister);
