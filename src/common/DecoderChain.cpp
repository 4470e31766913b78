#include "DecoderChain.h"

#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace DecoderChain {

namespace {

// What each candidate answered, for the refusal.
class Answers {
public:
    void Add(const Candidate& candidate, const char* answer) {
        const std::size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "%s%s %s", used ? ", " : "",
                      candidate.shortName, answer);
    }
    const char* Text() const { return text; }

private:
    char text[DecoderChain::RefusalSize] = {};
};

void WriteRefusal(const StreamKind& kind, const Answers& answers, Chain& chain) {
    char format[64];
    DescribeStream(kind, format, sizeof format);
    if (answers.Text()[0])
        std::snprintf(chain.refusal, sizeof chain.refusal,
                      "no decoder on this computer plays %s (%s)", format, answers.Text());
    else
        std::snprintf(chain.refusal, sizeof chain.refusal,
                      "no decoder on this computer plays %s (MPEG audio of Layers I to III only)",
                      format);
}

} // namespace

HRESULT AddNewFilter(IGraphBuilder* graph, const CLSID& clsid, LPCWSTR name,
                     ComPtr<IBaseFilter>& filter) {
    if (!graph)
        return E_POINTER;
    ComPtr<IBaseFilter> created;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, created.PutVoid());
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(created.Get(), name);
    if (SUCCEEDED(hr))
        filter = std::move(created);
    return hr;
}

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put())))
        return {};
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Put(), nullptr) != S_OK || !pin)
            return {};
        PIN_DIRECTION got;
        if (SUCCEEDED(pin->QueryDirection(&got)) && got == direction)
            return pin;
    }
}

namespace {

// Each candidate in turn (those of the stream's layer only, for MPEG audio) until one connects.
HRESULT TryCandidates(IGraphBuilder* graph, IPin* source, const StreamKind& kind,
                      const Candidate* candidates, int count, Chain& chain, DecoderMaker* maker) {
    HRESULT result = E_NO_DECODER;
    Answers answers;
    for (int i = 0; i < count; ++i) {
        const Candidate& candidate = candidates[i];
        if (!kind.aac && !CanTake(candidate, kind))
            continue;
        ComPtr<IBaseFilter> decoder;
        HRESULT hr =
            maker ? maker->Make(candidate, decoder) : MakePlatformDecoder(candidate, decoder);
        if (SUCCEEDED(hr) && !decoder)
            hr = E_POINTER;
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(decoder.Get(), candidate.name);
        if (FAILED(hr)) {
            answers.Add(candidate,
                        hr == REGDB_E_CLASSNOTREG ? "is not registered" : "could not be made");
            continue;
        }
        ComPtr<IPin> input = FindPin(decoder.Get(), PINDIR_INPUT);
        ComPtr<IPin> output = FindPin(decoder.Get(), PINDIR_OUTPUT);
        if (input && output && SUCCEEDED(graph->ConnectDirect(source, input.Get(), nullptr))) {
            chain.decoderInput = std::move(input);
            chain.decoderOutput = std::move(output);
            chain.refusal[0] = '\0';
            return S_OK;
        }
        // A decoder with pins that refused the stream says the stream is the cause.
        if (input && output)
            result = E_STREAM_NOT_DECODABLE;
        answers.Add(candidate, input && output ? "refused it" : "has no pins to connect");
        graph->RemoveFilter(decoder.Get());
    }
    WriteRefusal(kind, answers, chain);
    return result;
}

} // namespace

HRESULT AddDecoder(IGraphBuilder* graph, IPin* source, Chain& chain, DecoderMaker* maker) {
    if (!graph || !source)
        return E_POINTER;
    const StreamKind kind = ReadStreamKind(source);
    if (kind.pcm)
        return S_OK;
    int count = 0;
    if (kind.aac) {
        const AacCandidates aac;
        const Candidate* candidates = aac.List(&count);
        return TryCandidates(graph, source, kind, candidates, count, chain, maker);
    }
    const Candidate* candidates = Candidates(&count);
    return TryCandidates(graph, source, kind, candidates, count, chain, maker);
}

HRESULT AddSink(IGraphBuilder* graph, Chain& chain) {
    ComPtr<IBaseFilter> filter;
    HRESULT hr = AddNewFilter(graph, CLSID_CallbackSinkFilter, L"Pcmdock", filter);
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pin = FindPin(filter.Get(), PINDIR_INPUT);
    ComPtr<ICallbackSink> callbackSink;
    hr = pin ? callbackSink.QueryFrom(filter.Get(), IID_ICallbackSink) : E_FAIL;
    if (FAILED(hr)) {
        graph->RemoveFilter(filter.Get());
        return hr;
    }
    chain.sinkInput = std::move(pin);
    chain.sink = std::move(callbackSink);
    return S_OK;
}

HRESULT Connect(IGraphBuilder* graph, IPin* source, const Chain& chain) {
    if (!graph || !source || !chain.sinkInput)
        return E_POINTER;
    if (!chain.decoderInput && !chain.decoderOutput)
        return graph->ConnectDirect(source, chain.sinkInput.Get(), nullptr);
    if (!chain.decoderInput || !chain.decoderOutput)
        return E_POINTER;
    ComPtr<IPin> joined;
    if (FAILED(chain.decoderInput->ConnectedTo(joined.Put())) || joined.Get() != source) {
        const HRESULT hr = graph->ConnectDirect(source, chain.decoderInput.Get(), nullptr);
        if (FAILED(hr))
            return hr;
    }
    return graph->ConnectDirect(chain.decoderOutput.Get(), chain.sinkInput.Get(), nullptr);
}

HRESULT Run(IMediaControl* control) {
    if (!control)
        return E_POINTER;
    const HRESULT hr = control->Run();
    return SUCCEEDED(hr) ? S_OK : hr;
}

} // namespace DecoderChain
