// A filter module of the two test filters, built on the layer's module entries and
// registration, for the registration and COM creation tests.
#include "PushSource.h"
#include "TestIds.h"
#include "TestRenderer.h"

#include <factory.h>

#include <uuids.h>

namespace {

const AMOVIESETUP_MEDIATYPE audioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};
WCHAR inputName[] = L"Input";
WCHAR outputName[] = L"Output";

const AMOVIESETUP_PIN rendererPins[] = {
    {inputName, TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, audioTypes}};
const AMOVIESETUP_PIN sourcePins[] = {
    {outputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, audioTypes}};

// Never picked by automatic graph building: the tests add them themselves.
const AMOVIESETUP_FILTER rendererSetup = {&CLSID_TestRenderer, L"Lumaplay test renderer",
                                          MERIT_DO_NOT_USE, 1, rendererPins};
const AMOVIESETUP_FILTER sourceSetup = {&CLSID_TestPushSource, L"Lumaplay test source",
                                        MERIT_DO_NOT_USE, 1, sourcePins};

} // namespace

CFactoryTemplate g_Templates[] = {
    {L"Lumaplay test renderer", &CLSID_TestRenderer, TestRenderer::CreateInstance, nullptr,
     &rendererSetup},
    {L"Lumaplay test source", &CLSID_TestPushSource, PushSource::CreateInstance, nullptr,
     &sourceSetup},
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
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
    return AMovieDllRegisterServer2(FALSE);
}
