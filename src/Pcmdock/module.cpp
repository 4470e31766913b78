// What is Pcmdock.ax's own among its module entries (src/common/ModuleExports.cpp): the factory
// template table and the filter's setup data.
#include "CallbackSinkFilter.h"
#include "factory.h"

#include <uuids.h>

namespace {

// The registered pin type is a wildcard; the pin itself narrows connections to 16-bit and
// 24-bit PCM.
const AMOVIESETUP_MEDIATYPE inputPinTypes[] = {{&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL}};

WCHAR inputPinName[] = L"Input";

const AMOVIESETUP_PIN sinkPins[] = {{
    inputPinName,
    FALSE,       // rendered
    FALSE,       // output
    FALSE,       // zero instances allowed
    FALSE,       // many instances allowed
    &CLSID_NULL, // connects to filter
    L"Output",   // connects to pin
    1,
    inputPinTypes,
}};

// Never picked by intelligent connect: a graph that renders a PCM pin would connect it here,
// where nobody hears it, instead of to a renderer. The player creates the sink by class
// identifier.
const AMOVIESETUP_FILTER sinkSetup = {
    &CLSID_CallbackSinkFilter, L"Korvane Pcmdock", MERIT_DO_NOT_USE, 1, sinkPins,
};

} // namespace

CFactoryTemplate g_Templates[] = {{
    L"Korvane Pcmdock",
    &CLSID_CallbackSinkFilter,
    CallbackSinkFilter::CreateInstance,
    nullptr,
    &sinkSetup,
}};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

// Nothing to register beyond the template.
void RegisterModuleExtras(BOOL) {}
