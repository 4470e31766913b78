// The template table that a filter module defines; the white-box tests link the filter
// without its module, so they bring their own.
#include "DatagramSourceFilter.h"

#include "factory.h"

CFactoryTemplate g_Templates[] = {
    {L"Netspout (tests)", &CLSID_DatagramSourceFilter, DatagramSourceFilter::CreateInstance,
     nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
