// Input pin of a rendering filter: signals EC_COMPLETE once per stream while running.
#pragma once

#include "amfilter.h"

class CRenderedInputPin : public CBaseInputPin {
public:
    CRenderedInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                      LPCWSTR pinName);

    // Records the end; notifies EC_COMPLETE now when running, else at the next Run.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    // Clears the end record and the notification mark.
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT Active() override;
    HRESULT Run(REFERENCE_TIME start) override;

protected:
    void DoCompleteHandling();

    BOOL atEndOfStream = FALSE;
    BOOL completeNotified = FALSE;
};
