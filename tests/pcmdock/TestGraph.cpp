// Pins and completion events of the tests' filter graphs.
#include "TestGraph.h"

// Finds pins by direction and counts one filter's completions by draining the graph's event queue.
// A filter without a matching pin yields an empty pointer.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put())))
        return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
    }
    return {};
}

CompletionWatch::CompletionWatch(IGraphBuilder* graph) {
    ComPtr<IMediaEventEx> eventsEx;
    if (FAILED(graph->QueryInterface(IID_IMediaEventEx, eventsEx.PutVoid())))
        return;
    // By default the graph handles EC_COMPLETE itself, and the single filter's event would not
    // reach the queue.
    ready = SUCCEEDED(eventsEx->CancelDefaultHandling(EC_COMPLETE));
    events = ComPtr<IMediaEvent>(eventsEx.Detach());
}

// Every event taken is removed from the queue, whoever sent it, so asking about one filter
// discards another's completions.
int CompletionWatch::Take(IBaseFilter* filter, long waitMs) {
    int count = 0;
    long code;
    LONG_PTR param1, param2;
    while (events->GetEvent(&code, &param1, &param2, waitMs) == S_OK) {
        if (code == EC_COMPLETE && param2 == reinterpret_cast<LONG_PTR>(filter))
            ++count;
        events->FreeEventParams(code, param1, param2);
    }
    return count;
}

int CompletionWatch::Count(IBaseFilter* filter) {
    return Take(filter, 0);
}

bool CompletionWatch::Wait(IBaseFilter* filter, int timeoutMs) {
    DWORD start = GetTickCount();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    while (GetTickCount() - start < static_cast<DWORD>(timeoutMs)) {
        if (Take(filter, 10) > 0)
            return true;
    }
    return false;
}
