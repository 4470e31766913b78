// What is Netspout.ax's own among its module entries (src/common/ModuleExports.cpp): the factory
// template table, the filter's setup data and the udp protocol key.
#include "DatagramSourceFilter.h"
#include "NetworkPropertyPage.h"
#include "ProtocolKey.h"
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
    {
        L"Network property page",
        &CLSID_NetworkPropertyPage,
        NetworkPropertyPage::CreateInstance,
        nullptr,
        nullptr,
    },
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

// The protocol key is best effort: a machine where it cannot be written, or where another
// product's source owns it, still gets a working filter.
void RegisterModuleExtras(BOOL doRegister) {
    if (doRegister)
        RegisterProtocolKey();
    else
        UnregisterProtocolKey();
}
