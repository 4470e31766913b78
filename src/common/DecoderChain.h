// The chain behind the network source that the plug-in and graphplay build alike: the
// platform's decoder for the stream's layer (for AAC: a registered DirectShow AAC decoder, else
// Pcmdock.ax's own), then the sample sink, added to a graph and connected pin to pin.
#pragma once

#include <dshow.h>

#include "ComPtr.h"
#include "DecoderCandidates.h"
#include "ICallbackSink.h"

namespace DecoderChain {

// No decoder for the stream could be made: the platform has none registered for its layer, or
// none of them starts (Wine's MPEG Audio Decoder without its GStreamer plugins).
inline constexpr HRESULT E_NO_DECODER = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0A01);
// The platform's decoders exist but refuse the stream's type (a codec without the stream's
// sampling rates, such as MPEG-2.5's 8 to 12 kHz).
inline constexpr HRESULT E_STREAM_NOT_DECODABLE =
    MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0A02);

// Fits the plug-in's refusal text.
inline constexpr std::size_t RefusalSize = 224;

// What the chain keeps of its two filters; the graph holds the filters themselves.
struct Chain {
    ComPtr<IPin> decoderInput;
    ComPtr<IPin> decoderOutput;
    ComPtr<IPin> sinkInput;
    ComPtr<ICallbackSink> sink;
    // Set when AddDecoder fails: a sentence naming the stream's format and what each candidate
    // answered.
    char refusal[RefusalSize] = {};
};

// A new in-process filter of the class, added to graph under name; filter is set only when
// both succeed.
HRESULT AddNewFilter(IGraphBuilder* graph, const CLSID& clsid, LPCWSTR name,
                     ComPtr<IBaseFilter>& filter);
// The filter's first pin of the direction; null when it has none.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction);

// Adds the decoder for the stream that source offers, connects source to it and keeps its two
// pins: each candidate that decodes the stream's layer (DecoderCandidates), or for AAC each of
// AacCandidates, in turn, made by maker (the platform's classes when null). A candidate that cannot
// be made or refuses the stream leaves the graph and the next is tried. E_NO_DECODER when none
// could be made, E_STREAM_NOT_DECODABLE when those made all refused the stream; chain.refusal then
// says so. A PCM stream needs none: S_OK, and the chain keeps no decoder pins.
HRESULT AddDecoder(IGraphBuilder* graph, IPin* source, Chain& chain, DecoderMaker* maker = nullptr);
// Adds the sink and keeps its pin and ICallbackSink; when either is missing, the sink leaves
// the graph again and the chain keeps neither.
HRESULT AddSink(IGraphBuilder* graph, Chain& chain);
// source -> decoder (unless AddDecoder joined them) -> sink, with no media type given: the
// pins agree on one themselves; source -> sink when the chain has no decoder (PCM).
HRESULT Connect(IGraphBuilder* graph, IPin* source, const Chain& chain);

// Runs the graph. S_FALSE (a filter still on its way to running) is a success: the graph
// completes the change by itself.
HRESULT Run(IMediaControl* control);

} // namespace DecoderChain
