// A filter module of the two test filters, built on the layer's module entries
// (src/common/ModuleExports.cpp) and registration, for the registration and COM creation tests.
#include "PushSource.h"
#include "TestIds.h"
#include "ConfigurableRenderer.h"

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
const AMOVIESETUP_FILTER rendererSetup = {&CLSID_ConfigurableRenderer, L"Lumaplay test renderer",
                                          MERIT_DO_NOT_USE, 1, rendererPins};
const AMOVIESETUP_FILTER sourceSetup = {&CLSID_TestPushSource, L"Lumaplay test source",
                                        MERIT_DO_NOT_USE, 1, sourcePins};

} // namespace

CFactoryTemplate g_Templates[] = {
    {L"Lumaplay test renderer", &CLSID_ConfigurableRenderer, ConfigurableRenderer::CreateInstance,
     nullptr, &rendererSetup},
    {L"Lumaplay test source", &CLSID_TestPushSource, PushSource::CreateInstance, nullptr,
     &sourceSetup},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

// Nothing to register beyond the templates.
void RegisterModuleExtras(BOOL) {}
