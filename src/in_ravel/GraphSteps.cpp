// The steps of GraphSession::Build. Each step holds its filter, enumerators and queried
// interfaces only for its own duration; what it keeps goes into the members, which TearDown
// releases. The decoder and the sink are the chain graphplay builds too (DecoderChain).
#include "GraphSession.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "AddressOptions.h"
#include "ComPtr.h"
#include "ContractValues.h"
#include "DecoderChain.h"
#include "DetectionWait.h"
#include "IDatagramSource.h"
#include "IReceptionOptions.h"
#include "TaskMediaType.h"

namespace {

// The filter's first pin; S_FALSE and pin untouched when it has none.
HRESULT FirstPin(IBaseFilter* filter, ComPtr<IPin>& pin) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Put());
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> first;
    hr = pins->Next(1, first.Put(), nullptr);
    if (hr == S_OK)
        pin = std::move(first);
    return hr;
}

// Copies the start of the pin's first media type's format block; leaves format as it was
// when the pin offers no type or a block shorter than a WAVEFORMATEX.
void ReadStreamFormat(IPin* pin, WAVEFORMATEX& format) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())))
        return;
    TaskMediaType type;
    if (types->Next(1, type.Put(), nullptr) != S_OK || !type.Get())
        return;
    const AM_MEDIA_TYPE* t = type.Get();
    if (t->pbFormat && t->cbFormat >= sizeof format)
        std::memcpy(&format, t->pbFormat, sizeof format);
}

// The interface, the latency, the program and the PCM format and channels go with the source's
// other options as they are (the watchdog's default); the source keeps the interface for its status
// calls.
HRESULT SetInterfaceOption(IBaseFilter* source, const AddressOptions::InterfaceChoice& chosen,
                           int latencyMs, int program, const char* pcmFormat,
                           const PcmChannelChoice& pcmChannels,
                           ComPtr<IReceptionOptions>& reception) {
    ComPtr<IReceptionOptions> options;
    HRESULT hr = options.QueryFrom(source, IID_IReceptionOptions);
    ReceptionOptions values = {};
    if (SUCCEEDED(hr))
        hr = options->GetReceptionOptions(&values);
    if (SUCCEEDED(hr)) {
        AddressOptions::FormatInterfaceChoice(chosen, values.interfaceAddress);
        values.latencyMs = latencyMs;
        values.program = program;
        hr = options->SetReceptionOptions(&values);
    }
    if (SUCCEEDED(hr))
        hr = options->SetPcmFormat(pcmFormat);
    if (SUCCEEDED(hr))
        hr = options->SetPcmChannels(pcmChannels.first, pcmChannels.second);
    if (SUCCEEDED(hr))
        reception = std::move(options);
    return hr;
}

} // namespace

HRESULT GraphSession::AddSource() {
    ComPtr<IBaseFilter> source;
    HRESULT hr =
        DecoderChain::AddNewFilter(graph.Get(), CLSID_DatagramSourceFilter, L"Netspout", source);
    if (FAILED(hr)) {
        Refuse(hr, "the network source (Netspout.ax) could not be made");
        return hr;
    }

    ComPtr<IDatagramSource> datagrams;
    hr = datagrams.QueryFrom(source.Get(), IID_IDatagramSource);
    // The interface first: a source without a server only stores it, so SetServer opens the
    // reception once, on it. S_FALSE from SetServer (the pin was connected) still counts as
    // success.
    if (SUCCEEDED(hr))
        hr = SetInterfaceOption(source.Get(), chosenInterface, latencyMs, program, pcmFormat,
                                pcmChannels, reception);
    if (SUCCEEDED(hr))
        hr = OpenSource(source.Get(), datagrams.Get());
    if (SUCCEEDED(hr)) {
        hr = FirstPin(source.Get(), sourcePin);
        if (hr == S_FALSE)
            hr = E_FAIL;
    }
    if (FAILED(hr) && hr != VFW_E_TIMEOUT)
        Refuse(hr, "the network source did not take the address");
    if (hr == VFW_E_TIMEOUT || (SUCCEEDED(hr) && !WaitForStreamDetection(datagrams.Get()))) {
        hr = VFW_E_TIMEOUT;
        std::snprintf(refusal, sizeof refusal, "nothing was received on port %d within about 2 s",
                      port);
    }
    // The source's own refusal says more: what it received, or why its reception did not open.
    if (FAILED(hr) && reception) {
        char told[ReceptionRefusalSize];
        if (reception->GetRefusal(told, sizeof told) == S_OK)
            std::snprintf(refusal, sizeof refusal, "%s", told);
    }
    if (FAILED(hr)) {
        sourcePin.Reset();
        reception.Reset();
        graph->RemoveFilter(source.Get());
        return hr;
    }
    ReadStreamFormat(sourcePin.Get(), streamFormat);
    return S_OK;
}

HRESULT GraphSession::OpenSource(IBaseFilter* source, IDatagramSource* datagrams) {
    if (loadName.empty())
        return datagrams->SetServer(server, port);
    // The source reads the name itself and waits for the stream as Play would; the port it
    // opened on is the one a refusal names.
    ComPtr<IFileSourceFilter> file;
    HRESULT hr = file.QueryFrom(source, IID_IFileSourceFilter);
    if (SUCCEEDED(hr))
        hr = file->Load(loadName.c_str(), nullptr);
    char opened[AddressRules::serverSize] = {};
    int openedPort = port;
    if (SUCCEEDED(datagrams->GetServer(opened, &openedPort)))
        port = openedPort;
    return hr;
}

HRESULT GraphSession::ConnectAndOpenOutput() {
    HRESULT hr = DecoderChain::Connect(graph.Get(), sourcePin.Get(), chain);
    if (FAILED(hr))
        return hr;
    ICallbackSink* sink = chain.sink.Get();
    if (!sink)
        return E_FAIL;
    SinkFormat pcmFormat = {};
    sink->GetFormat(&pcmFormat);
    if (!writer.Prepare(module, pcmFormat, reception.Get()))
        return E_FAIL;
    writer.WatchFormat(sourcePin.Get());

    Out_Module* out = module ? module->outMod : nullptr;
    if (!out || !out->Open)
        return E_FAIL;
    // A 24-bit stream plays at 24 bits where the output takes them, else at 16 with dither.
    int bits = pcmFormat.bitsPerSample;
    int latency = out->Open(pcmFormat.sampleRate, pcmFormat.channels, bits, -1, -1);
    if (latency < 0 && bits != 16) {
        bits = 16;
        latency = out->Open(pcmFormat.sampleRate, pcmFormat.channels, bits, -1, -1);
    }
    if (latency < 0)
        return E_FAIL;
    writer.SetOutputBits(bits);
    // The output and the visualisation are ready before the callback can see a sample.
    if (module->SAVSAInit)
        module->SAVSAInit(latency, pcmFormat.sampleRate);
    if (module->VSASetInfo)
        module->VSASetInfo(pcmFormat.sampleRate, pcmFormat.channels);
    if (out->SetVolume)
        out->SetVolume(Contract::keepCurrentVolume);
    sink->SetCallback(&writer);
    return hr;
}
