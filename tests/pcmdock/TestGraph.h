// Pieces of the real filter graph that the sink's tests use: finding pins and watching the
// completion events of one filter.
#pragma once

#include "ComPtr.h"

#include <dshow.h>

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction);

// The graph's event queue with the graph's own EC_COMPLETE handling turned off, so that every
// filter's EC_COMPLETE arrives as it was sent.
class CompletionWatch {
public:
    explicit CompletionWatch(IGraphBuilder* graph);
    bool IsReady() const { return ready; }
    // EC_COMPLETE events sent by filter among the events queued so far.
    int Count(IBaseFilter* filter);
    // Waits until filter has sent an EC_COMPLETE; false after timeoutMs.
    bool Wait(IBaseFilter* filter, int timeoutMs);

private:
    // Takes the events queued within waitMs and counts filter's completions among them.
    int Take(IBaseFilter* filter, long waitMs);

    ComPtr<IMediaEvent> events;
    bool ready = false;
};
