// The chain behind the network source that the plug-in and graphplay build alike: the
// platform's ACM wrapper, then the sample sink, added to a graph and connected pin to pin.
#pragma once

#include <dshow.h>

#include "ComPtr.h"
#include "ICallbackSink.h"

namespace DecoderChain {

// What the chain keeps of its two filters; the graph holds the filters themselves.
struct Chain {
    ComPtr<IPin> decoderInput;
    ComPtr<IPin> decoderOutput;
    ComPtr<IPin> sinkInput;
    ComPtr<ICallbackSink> sink;
};

// A new in-process filter of the class, added to graph under name; filter is set only when
// both succeed.
HRESULT AddNewFilter(IGraphBuilder* graph, const CLSID& clsid, LPCWSTR name,
                     ComPtr<IBaseFilter>& filter);
// The filter's first pin of the direction; null when it has none.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction);

// Adds the ACM wrapper and keeps its two pins. A decoder without them stays in the graph,
// which releases it with the others.
HRESULT AddDecoder(IGraphBuilder* graph, Chain& chain);
// Adds the sink and keeps its pin and ICallbackSink; when either is missing, the sink leaves
// the graph again and the chain keeps neither.
HRESULT AddSink(IGraphBuilder* graph, Chain& chain);
// source -> decoder -> sink, with no media type given: the pins agree on one themselves.
HRESULT Connect(IGraphBuilder* graph, IPin* source, const Chain& chain);

// Runs the graph. S_FALSE (a filter still on its way to running) is a success: the graph
// completes the change by itself.
HRESULT Run(IMediaControl* control);

} // namespace DecoderChain
