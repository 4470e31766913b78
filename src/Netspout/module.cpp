// Module entries of Netspout.ax: the factory template table, the filter's setup data, the udp
// protocol key and the exports, which the base-class module code serves.
#include "DatagramSourceFilter.h"
#include "SourcePropertyPage.h"
#include "factory.h"

#include <uuids.h>

namespace {

const AMOVIESETUP_MEDIATYPE outputPinTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload}};

WCHAR outputPinName[] = L"Output";

const AMOVIESETUP_PIN sourcePins[] = {{
    outputPinName,
    FALSE,         // rendered
    TRUE,          // output
    FALSE,         // zero instances allowed
    FALSE,         // many instances allowed
    &CLSID_NULL,   // connects to filter
    outputPinName, // connects to pin
    1,
    outputPinTypes,
}};

const WCHAR filterName[] = L"Korvane Netspout";

const AMOVIESETUP_FILTER sourceSetup = {
    &CLSID_DatagramSourceFilter, filterName, MERIT_DO_NOT_USE, 1, sourcePins,
};

// Names the filter as the source for udp: URLs. The GUID's text keeps its historic spelling
// (lower-case f), which readers of the key may compare as text.
const char protocolKey[] = "udp";
const char protocolValueName[] = "Source Filter";
const char protocolValue[] = "{9A23B481-2C70-409f-94D6-F6B9769B805E}";

// Best effort: a machine where the key cannot be written still gets a working filter.
void RegisterProtocol() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, protocolKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, protocolValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(protocolValue),
                   sizeof protocolValue);
    RegCloseKey(key);
}

} // namespace

CFactoryTemplate g_Templates[] = {
    {
        filterName,
        &CLSID_DatagramSourceFilter,
        DatagramSourceFilter::CreateInstance,
        nullptr,
        &sourceSetup,
    },
    {
        L"Korvane Netspout Property page",
        &CLSID_SourcePropertyPage,
        SourcePropertyPage::CreateInstance,
        nullptr,
        nullptr,
    },
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return DllEntryPoint(instance, reason, reserved);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return ModuleGetClassObject(clsid, riid, object);
}

STDAPI DllCanUnloadNow() {
    return ModuleCanUnloadNow();
}

STDAPI DllRegisterServer() {
    RegisterProtocol();
    return AMovieDllRegisterServer2(TRUE);
}

// The protocol key stays: another installation of the filter may still rely on it.
STDAPI DllUnregisterServer() {
    return AMovieDllRegisterServer2(FALSE);
}
