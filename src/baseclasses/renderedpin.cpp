// CRenderedInputPin: the end of the stream reaches the graph as EC_COMPLETE, once, while running.
#include "renderedpin.h"

// Turns the end of the input stream into an EC_COMPLETE event for the graph. atEndOfStream records
// that the end has come, completeNotified that it has been signalled. EndOfStream signals at once
// when the filter is running, otherwise Run does so later; EndFlush and Active clear both flags
// for new data.
CRenderedInputPin::CRenderedInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock,
                                     HRESULT* phr, LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, lock, phr, pinName) {}

HRESULT STDMETHODCALLTYPE CRenderedInputPin::EndOfStream() {
    CAutoLock lock(pinLock);
    HRESULT hr = CheckStreaming();
    if (hr == S_OK && !atEndOfStream) {
        atEndOfStream = TRUE;
        if (filter->GetFilterState() == State_Running)
            DoCompleteHandling();
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CRenderedInputPin::EndFlush() {
    CAutoLock lock(pinLock);
    atEndOfStream = FALSE;
    completeNotified = FALSE;
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active() {
    atEndOfStream = FALSE;
    completeNotified = FALSE;
    return CBaseInputPin::Active();
}

// A stream that ended while paused completes when the filter runs.
HRESULT CRenderedInputPin::Run(REFERENCE_TIME) {
    // atEndOfStream is kept, so a stream that has ended signals again on a later Run.
    completeNotified = FALSE;
    if (atEndOfStream)
        DoCompleteHandling();
    return S_OK;
}

void CRenderedInputPin::DoCompleteHandling() {
    if (completeNotified)
        return;
    completeNotified = TRUE;
    filter->NotifyEvent(EC_COMPLETE, S_OK,
                        reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(filter)));
}
