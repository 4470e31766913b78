#include "DecoderChain.h"

#include <utility>

namespace DecoderChain {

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

HRESULT AddDecoder(IGraphBuilder* graph, Chain& chain) {
    ComPtr<IBaseFilter> decoder;
    const HRESULT hr = AddNewFilter(graph, CLSID_ACMWrapper, L"ACM Wrapper", decoder);
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> input = FindPin(decoder.Get(), PINDIR_INPUT);
    ComPtr<IPin> output = FindPin(decoder.Get(), PINDIR_OUTPUT);
    if (!input || !output)
        return E_FAIL;
    chain.decoderInput = std::move(input);
    chain.decoderOutput = std::move(output);
    return S_OK;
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
    HRESULT hr = graph->ConnectDirect(source, chain.decoderInput.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    return graph->ConnectDirect(chain.decoderOutput.Get(), chain.sinkInput.Get(), nullptr);
}

HRESULT Run(IMediaControl* control) {
    if (!control)
        return E_POINTER;
    const HRESULT hr = control->Run();
    return SUCCEEDED(hr) ? S_OK : hr;
}

} // namespace DecoderChain
