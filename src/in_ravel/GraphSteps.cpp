// The steps of StreamPlayer::Build. Each step holds its filter, enumerators and queried
// interfaces only for its own duration; what it keeps goes into the members, which TearDown
// releases.
#include "StreamPlayer.h"

#include <cstring>
#include <utility>

#include "AddressOptions.h"
#include "ComPtr.h"
#include "ContractValues.h"
#include "IDatagramSource.h"
#include "IReceptionOptions.h"
#include "TaskMediaType.h"

namespace {

constexpr DWORD filterContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
// The source is asked once at once and then after each 10 ms sleep: about 2 s in all.
constexpr int detectionQuestions = 202;
constexpr DWORD detectionSleepMs = 10;

HRESULT CreateFilter(const CLSID& clsid, ComPtr<IBaseFilter>& filter) {
    return CoCreateInstance(clsid, nullptr, filterContext, IID_IBaseFilter, filter.PutVoid());
}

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

bool WaitForStream(IDatagramSource* source) {
    int asked = 1;
    bool detected = source->IsStreamDetected();
    while (!detected) {
        Sleep(detectionSleepMs);
        if (asked == detectionQuestions)
            return false;
        detected = source->IsStreamDetected();
        ++asked;
    }
    return true;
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

// The interface goes with the source's other options as they are (the watchdog's default);
// the source keeps the interface for its status calls.
HRESULT SetInterfaceOption(IBaseFilter* source, std::uint32_t address,
                           ComPtr<IReceptionOptions>& reception) {
    ComPtr<IReceptionOptions> options;
    HRESULT hr = source->QueryInterface(IID_IReceptionOptions, options.PutVoid());
    ReceptionOptions values = {};
    if (SUCCEEDED(hr))
        hr = options->GetReceptionOptions(&values);
    if (SUCCEEDED(hr)) {
        if (address == 0)
            values.interfaceAddress[0] = '\0';
        else
            AddressOptions::FormatDottedQuad(address, values.interfaceAddress);
        hr = options->SetReceptionOptions(&values);
    }
    if (SUCCEEDED(hr))
        reception = std::move(options);
    return hr;
}

} // namespace

HRESULT StreamPlayer::AddSource() {
    ComPtr<IBaseFilter> source;
    HRESULT hr = CreateFilter(CLSID_DatagramSourceFilter, source);
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(source.Get(), L"Netspout");
    if (FAILED(hr))
        return hr;

    ComPtr<IDatagramSource> datagrams;
    hr = source->QueryInterface(IID_IDatagramSource, datagrams.PutVoid());
    // S_FALSE from SetServer (the pin was connected) still counts as success.
    if (SUCCEEDED(hr))
        hr = datagrams->SetServer(server, port);
    if (SUCCEEDED(hr))
        hr = SetInterfaceOption(source.Get(), interfaceAddress, reception);
    if (SUCCEEDED(hr)) {
        hr = FirstPin(source.Get(), sourcePin);
        if (hr == S_FALSE)
            hr = E_FAIL;
    }
    if (SUCCEEDED(hr) && !WaitForStream(datagrams.Get()))
        hr = E_FAIL;
    if (FAILED(hr)) {
        sourcePin.Reset();
        reception.Reset();
        graph->RemoveFilter(source.Get());
        return hr;
    }
    ReadStreamFormat(sourcePin.Get(), streamFormat);
    return S_OK;
}

HRESULT StreamPlayer::AddDecoder() {
    if (!graph)
        return E_FAIL;
    ComPtr<IBaseFilter> decoder;
    HRESULT hr = CreateFilter(CLSID_ACMWrapper, decoder);
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(decoder.Get(), L"mp3decoder");
    if (FAILED(hr))
        return hr;
    ComPtr<IEnumPins> pins;
    hr = decoder->EnumPins(pins.Put());
    if (FAILED(hr))
        return hr;
    // Input pins come first; the first pin of another direction is the output and ends the
    // search. A decoder without an output stays in the graph for TearDown to release.
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Put(), nullptr) != S_OK || !pin)
            return E_FAIL;
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)))
            continue;
        if (direction == PINDIR_INPUT) {
            decoderInputPin = std::move(pin);
        } else {
            decoderOutputPin = std::move(pin);
            return S_OK;
        }
    }
}

HRESULT StreamPlayer::AddSink() {
    ComPtr<IBaseFilter> filter;
    HRESULT hr = CreateFilter(CLSID_CallbackSinkFilter, filter);
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(filter.Get(), L"Pcmdock");
    if (FAILED(hr))
        return hr;
    // A sink without a pin is taken as it is: the connection to it fails. Its pin is kept
    // only with the sink, so a failed step leaves neither behind.
    ComPtr<IPin> pin;
    hr = FirstPin(filter.Get(), pin);
    ComPtr<ICallbackSink> callbackSink;
    if (SUCCEEDED(hr))
        hr = filter->QueryInterface(IID_ICallbackSink, callbackSink.PutVoid());
    if (FAILED(hr)) {
        graph->RemoveFilter(filter.Get());
        return hr;
    }
    sinkPin = std::move(pin);
    sink = std::move(callbackSink);
    return S_OK;
}

HRESULT StreamPlayer::ConnectAndOpenOutput() {
    if (!sourcePin || !decoderInputPin || !decoderOutputPin || !sinkPin)
        return E_FAIL;
    // No media type: the pins agree on one themselves.
    HRESULT hr = graph->ConnectDirect(sourcePin.Get(), decoderInputPin.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    hr = graph->ConnectDirect(decoderOutputPin.Get(), sinkPin.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    sink->GetFormat(&pcmFormat);
    outputStalled = false;
    largestRoom = 0;
    if (pcmFormat.sampleRate <= 0 || pcmFormat.bitsPerSample % 8 != 0 ||
        !blocks.SetFrameBytes(pcmFormat.channels * pcmFormat.bitsPerSample / 8))
        return E_FAIL;

    Out_Module* out = module ? module->outMod : nullptr;
    if (!out || !out->Open)
        return E_FAIL;
    int latency =
        out->Open(pcmFormat.sampleRate, pcmFormat.channels, pcmFormat.bitsPerSample, -1, -1);
    if (latency < 0)
        return E_FAIL;
    // The output and the visualisation are ready before the callback can see a sample.
    if (module->SAVSAInit)
        module->SAVSAInit(latency, pcmFormat.sampleRate);
    if (module->VSASetInfo)
        module->VSASetInfo(pcmFormat.sampleRate, pcmFormat.channels);
    if (out->SetVolume)
        out->SetVolume(Contract::keepCurrentVolume);
    sink->SetCallback(this);
    return hr;
}
