// A platform filter graph for the tests, holding the source under test and a recording
// renderer, optionally with a platform decoder between them: one named, or the one the shared
// chain chooses for the stream.
#pragma once

#include "FilterProbe.h"
#include "RecordingRenderer.h"

#include "DecoderChain.h"

#include <dshow.h>

inline IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put())))
        return nullptr;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted)
            return pin;
        pin->Release();
    }
    return nullptr;
}

class Graph {
public:
    Graph(FilterProbe* source, RecordingRenderer* renderer) : source(source), renderer(renderer) {
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGraphBuilder, builder.PutVoid())))
            return;
        builder->QueryInterface(IID_IMediaControl, control.PutVoid());
        builder->AddFilter(source, L"Netspout");
        builder->AddFilter(renderer, L"renderer");
    }
    ~Graph() {
        if (control)
            control->Stop();
        if (builder) {
            builder->RemoveFilter(renderer);
            builder->RemoveFilter(source);
            if (decoder)
                builder->RemoveFilter(decoder.Get());
        }
    }
    bool IsReady() const { return builder && control; }

    // Source straight into the renderer.
    HRESULT ConnectDirect() {
        ComPtr<IPin> out(FirstPin(source, PINDIR_OUTPUT));
        return builder->ConnectDirect(out.Get(), renderer->InputPin(), nullptr);
    }

    // Source -> the decoder chosen as the plug-in chooses it (from the decoders maker makes,
    // the platform's by default) -> renderer.
    HRESULT ConnectThroughChosenDecoder(DecoderChain::DecoderMaker* maker = nullptr) {
        ComPtr<IPin> out(FirstPin(source, PINDIR_OUTPUT));
        DecoderChain::Chain chain;
        HRESULT hr = DecoderChain::AddDecoder(builder.Get(), out.Get(), chain, maker);
        if (FAILED(hr))
            return hr;
        PIN_INFO info = {};
        if (SUCCEEDED(chain.decoderInput->QueryPinInfo(&info)) && info.pFilter)
            decoder = ComPtr<IBaseFilter>(info.pFilter);
        return builder->ConnectDirect(chain.decoderOutput.Get(), renderer->InputPin(), nullptr);
    }

    // The decoder's class; GUID_NULL without one.
    CLSID DecoderClass() const {
        CLSID clsid = GUID_NULL;
        if (decoder)
            decoder->GetClassID(&clsid);
        return clsid;
    }

    // Source -> the decoder of the class (the ACM wrapper: the platform's MP3 decoder) ->
    // renderer.
    HRESULT ConnectThroughDecoder(const CLSID& clsid = CLSID_ACMWrapper) {
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      decoder.PutVoid());
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = builder->AddFilter(decoder.Get(), L"decoder")))
            return hr;
        ComPtr<IPin> out(FirstPin(source, PINDIR_OUTPUT));
        ComPtr<IPin> decoderIn(FirstPin(decoder.Get(), PINDIR_INPUT));
        ComPtr<IPin> decoderOut(FirstPin(decoder.Get(), PINDIR_OUTPUT));
        if (!decoderIn || !decoderOut)
            return E_FAIL;
        if (FAILED(hr = builder->ConnectDirect(out.Get(), decoderIn.Get(), nullptr)))
            return hr;
        return builder->ConnectDirect(decoderOut.Get(), renderer->InputPin(), nullptr);
    }

    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> decoder;

private:
    FilterProbe* const source;
    RecordingRenderer* const renderer;
};
