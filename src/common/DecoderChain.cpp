#include "DecoderChain.h"

#include <mmreg.h>
#include <uuids.h>

#include <utility>

#include "TaskMediaType.h"

namespace DecoderChain {

namespace {

struct Candidate {
    const CLSID* clsid;
    LPCWSTR name;
};

const Candidate LayerOneTwo[] = {{&CLSID_CMpegAudioCodec, L"MPEG Audio Decoder"},
                                 {&CLSID_ACMWrapper, L"ACM Wrapper"}};
const Candidate LayerThree[] = {{&CLSID_ACMWrapper, L"ACM Wrapper"}};

// Whether the pin's first type carries a Layer I or II block (tag 0x50).
bool OffersLayerOneOrTwo(IPin* pin) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())))
        return false;
    TaskMediaType type;
    if (types->Next(1, type.Put(), nullptr) != S_OK || !type.Get())
        return false;
    const AM_MEDIA_TYPE* t = type.Get();
    return t->formattype == FORMAT_WaveFormatEx && t->pbFormat &&
           t->cbFormat >= sizeof(WAVEFORMATEX) &&
           reinterpret_cast<const WAVEFORMATEX*>(t->pbFormat)->wFormatTag == WAVE_FORMAT_MPEG;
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

HRESULT AddDecoder(IGraphBuilder* graph, IPin* source, Chain& chain) {
    if (!graph || !source)
        return E_POINTER;
    const bool layerOneOrTwo = OffersLayerOneOrTwo(source);
    const Candidate* candidates = layerOneOrTwo ? LayerOneTwo : LayerThree;
    const int count = layerOneOrTwo ? 2 : 1;
    HRESULT result = E_NO_DECODER;
    for (int i = 0; i < count; ++i) {
        ComPtr<IBaseFilter> decoder;
        if (FAILED(AddNewFilter(graph, *candidates[i].clsid, candidates[i].name, decoder)))
            continue;
        ComPtr<IPin> input = FindPin(decoder.Get(), PINDIR_INPUT);
        ComPtr<IPin> output = FindPin(decoder.Get(), PINDIR_OUTPUT);
        if (input && output && SUCCEEDED(graph->ConnectDirect(source, input.Get(), nullptr))) {
            chain.decoderInput = std::move(input);
            chain.decoderOutput = std::move(output);
            return S_OK;
        }
        // A decoder with pins that refused the stream says the stream is the cause.
        if (input && output)
            result = E_STREAM_NOT_DECODABLE;
        graph->RemoveFilter(decoder.Get());
    }
    return result;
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
    if (!graph || !source || !chain.decoderInput || !chain.decoderOutput || !chain.sinkInput)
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
