// One filter's setup data to and from the filter mapper, without the module's template table
// (filters reach this through IAMovieSetup).
#include "factory.h"

// Carries one filter's setup data to the filter mapper or removes it, in one variant for each
// mapper interface. The newer interface takes the filter and its pins in one record, while the
// older one needs a call for the filter, then one for each pin and each media type.
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* filter, IFilterMapper2* mapper,
                                   BOOL doRegister) {
    if (!filter || !mapper)
        return E_POINTER;
    if (!doRegister) {
        HRESULT hr = mapper->UnregisterFilter(nullptr, nullptr, *filter->clsID);
        // A filter that was not registered counts as removed, so unregistering twice succeeds.
        return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
    }
    // Registering again replaces the earlier registration instead of adding a second one.
    mapper->UnregisterFilter(nullptr, nullptr, *filter->clsID);
    REGFILTER2 record = {};
    // Version 1 tells the mapper that the record describes its pins through cPins and rgPins.
    record.dwVersion = 1;
    record.dwMerit = filter->dwMerit;
    record.cPins = filter->nPins;
    record.rgPins = filter->lpPin;
    return mapper->RegisterFilter(*filter->clsID, filter->strName, nullptr, nullptr, nullptr,
                                  &record);
}

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* filter, IFilterMapper* mapper,
                                  BOOL doRegister) {
    if (!filter || !mapper)
        return E_POINTER;
    if (!doRegister) {
        HRESULT hr = mapper->UnregisterFilter(*filter->clsID);
        return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
    }
    HRESULT hr = mapper->RegisterFilter(*filter->clsID, filter->strName, filter->dwMerit);
    // Both loops stop at the first failure, and its code is returned. A filter with two pins of
    // three types each takes 1 + 2 + 6 = 9 calls.
    for (UINT p = 0; SUCCEEDED(hr) && p < filter->nPins; p++) {
        const AMOVIESETUP_PIN& pin = filter->lpPin[p];
        // clsConnectsToFilter is dereferenced here, so the setup data of each pin must point it at
        // a GUID.
        hr = mapper->RegisterPin(*filter->clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero,
                                 pin.bMany, *pin.clsConnectsToFilter, pin.strConnectsToPin);
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; t++) {
            hr = mapper->RegisterPinType(*filter->clsID, pin.strName,
                                         *pin.lpMediaType[t].clsMajorType,
                                         *pin.lpMediaType[t].clsMinorType);
        }
    }
    return hr;
}
