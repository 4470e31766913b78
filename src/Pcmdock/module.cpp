// What is Pcmdock.ax's own among its module entries (src/common/ModuleExports.cpp): the factory
// template table and the filters' setup data.
#include "AacDecoderFilter.h"
#include "CallbackSinkFilter.h"
#include "factory.h"

#include <AacDecoderClass.h>
#include <AacMediaTypes.h>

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

// The AAC decoder's input types, listed so that intelligent connect finds it for them.
const AMOVIESETUP_MEDIATYPE aacInputTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_ADTS_AAC},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_RAW_AAC1},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_HEAAC},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_LOAS},
};
const AMOVIESETUP_MEDIATYPE aacOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};

WCHAR aacInputName[] = L"Input";
WCHAR aacOutputName[] = L"Output";

const AMOVIESETUP_PIN aacPins[] = {
    {aacInputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr,
     sizeof aacInputTypes / sizeof aacInputTypes[0], aacInputTypes},
    {aacOutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, aacOutputTypes},
};

// Below every decoder a player brings (the DTV-DVD Audio Decoder is MERIT_NORMAL - 1), yet
// above MERIT_DO_NOT_USE, so intelligent connect still tries it where nothing else decodes AAC.
const AMOVIESETUP_FILTER aacSetup = {
    &CLSID_AacDecoderFilter, AacDecoderFilterName, MERIT_UNLIKELY, 2, aacPins,
};

} // namespace

CFactoryTemplate g_Templates[] = {
    {L"Korvane Pcmdock", &CLSID_CallbackSinkFilter, CallbackSinkFilter::CreateInstance, nullptr,
     &sinkSetup},
    {AacDecoderFilterName, &CLSID_AacDecoderFilter, AacDecoderFilter::CreateInstance, nullptr,
     &aacSetup},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

// Nothing to register beyond the template.
void RegisterModuleExtras(BOOL) {}
