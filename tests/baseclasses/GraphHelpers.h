// A platform filter graph around the test filters, bounded event waits, and the process's
// thread count.
#pragma once

#include <ComPtr.h>

#include <windows.h>
#include <control.h>
#include <strmif.h>

struct Graph {
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;

    // The platform's filter graph manager; S_OK or the failing step's result.
    HRESULT Create();
    // Waits up to timeoutMs for an event of this code, passing over others.
    bool WaitEvent(long code, int timeoutMs, LONG_PTR* param1 = nullptr);
};

// A filter's first pin of the given direction, with a reference added; null when none.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);
// Threads of this process now.
int CountThreads();
// Runs call on a helper thread and waits at most timeoutMs for it; false when it is still
// inside call then (a deadlock: the helper is left behind).
bool ReturnsWithin(int timeoutMs, HRESULT (*call)(void*), void* argument, HRESULT* result);
