// graphplay.exe: a console stand-in for any DirectShow player. It does what the platform's
// RenderFile does for a URL, step by step: the protocol key of the address's scheme names the
// source filter, which is created, loaded with the address, added to a graph and has its output
// pin rendered by the graph's own intelligent connect; then the graph runs for a while.
#include "DecoderChain.h"
#include "GraphplayOptions.h"
#include "ICallbackSink.h"
#include "PcmWave.h"
#include "PlayGraph.h"
#include "WavWriter.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD) {
    interrupted = true;
    return TRUE;
}

constexpr DWORD plainLineMs = 5000;

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode);
}

void PrintStatus(const GraphplayOptions& options, IMediaControl* control, double elapsed,
                 const WavWriter* wav, bool inPlace) {
    OAFilterState state = State_Stopped;
    const HRESULT stateHr = control->GetState(0, &state);
    printf("%sgraphplay: %s  %.1f s  state %ld (0x%08lx)", inPlace ? "\r" : "",
           options.address.c_str(), elapsed, state, static_cast<unsigned long>(stateHr));
    if (wav)
        printf("  %.1f s decoded",
               wav->BytesPerSecond() > 0 ? double(wav->DataBytes()) / wav->BytesPerSecond() : 0.0);
    printf(inPlace ? "" : "\n");
    fflush(stdout);
}

int Fail(const std::wstring& what) {
    printf("graphplay: %s\n", Narrow(what).c_str());
    return 1;
}

std::wstring Hex(HRESULT hr) {
    return HresultText(hr);
}

// The graph's events since the last look; false once one of them ends playback.
bool TakeEvents(IMediaEvent* events) {
    bool playing = true;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events && events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (code == EC_ERRORABORT || code == EC_COMPLETE || code == EC_USERABORT) {
            printf("\ngraphplay: event 0x%lx (0x%08lx)\n", code, static_cast<unsigned long>(p1));
            playing = false;
        }
        events->FreeEventParams(code, p1, p2);
    }
    return playing;
}

int Play(const GraphplayOptions& options) {
    const std::wstring address = Widen(options.address);
    std::wstring error;
    CLSID clsid = {};
    if (FAILED(SourceForScheme(address, &clsid, &error)))
        return Fail(error);
    wchar_t clsidText[64] = {};
    StringFromGUID2(clsid, clsidText, 64);
    printf("graphplay: source filter %s\n", Narrow(clsidText).c_str());

    ComPtr<IBaseFilter> source;
    if (FAILED(CreateLoadedSource(clsid, address, source, &error)))
        return Fail(error);
    printf("graphplay: Load answered S_OK: the stream is detected\n");

    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, graph.PutVoid());
    if (FAILED(hr))
        return Fail(L"no filter graph: " + Hex(hr));
    // The platform names the source after the file or URL it loaded.
    if (FAILED(hr = graph->AddFilter(source.Get(), address.c_str())))
        return Fail(L"AddFilter answered " + Hex(hr));
    ComPtr<IPin> out = DecoderChain::FindPin(source.Get(), PINDIR_OUTPUT);
    if (!out)
        return Fail(L"the source has no output pin");

    DecoderChain::Chain chain;
    WavWriter wav;
    if (options.renderer == "sink") {
        // The sink takes any audio, the stream's own type among it: the platform's decoder for
        // the stream's layer is put between them explicitly, whatever merit the sink has, as
        // the plug-in builds it.
        if (FAILED(hr = DecoderChain::AddDecoder(graph.Get(), out.Get(), chain)))
            return Fail(Widen(chain.refusal) + L": " + Hex(hr));
        if (FAILED(hr = DecoderChain::AddSink(graph.Get(), chain)))
            return Fail(L"the sink cannot be added: " + Hex(hr));
        if (FAILED(hr = DecoderChain::Connect(graph.Get(), out.Get(), chain)))
            return Fail(L"source -> decoder -> sink answered " + Hex(hr));
        SinkFormat format = {};
        if (FAILED(hr = chain.sink->GetFormat(&format)))
            return Fail(L"the sink's GetFormat answered " + Hex(hr));
        if (!wav.Open(options.wav, format))
            return Fail(L"cannot write " + Widen(options.wav));
        chain.sink->SetCallback(&wav);
        printf("graphplay: sink %d Hz, %d channels, %d bits\n", format.sampleRate, format.channels,
               format.bitsPerSample);
    } else {
        // As a player does: the system's audio renderer goes into the graph, and the graph's
        // intelligent connect renders the pin to it (a renderer of the registry never
        // replaces it).
        ComPtr<IBaseFilter> audio;
        hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              audio.PutVoid());
        if (FAILED(hr))
            return Fail(L"the system's audio renderer cannot be created (no sound device?): " +
                        Hex(hr));
        if (FAILED(hr = graph->AddFilter(audio.Get(), L"Default DirectSound Device")))
            return Fail(L"AddFilter answered " + Hex(hr));
        ComPtr<IFilterGraph2> graph2;
        if (FAILED(hr = graph2.QueryFrom(graph.Get(), IID_IFilterGraph2)))
            return Fail(L"the graph has no IFilterGraph2: " + Hex(hr));
        hr = graph2->RenderEx(out.Get(), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr);
        if (FAILED(hr))
            return Fail(L"Render answered " + Hex(hr));
    }
    printf("graphplay: graph %s\n", Narrow(DescribeChain(source.Get())).c_str());
    // A PCM stream goes to the renderer as the source offers it: say at which width.
    AM_MEDIA_TYPE connected = {};
    if (SUCCEEDED(out->ConnectionMediaType(&connected))) {
        PcmWave wave;
        if (ReadPcmWave(connected, &wave))
            printf("graphplay: the source's PCM at %d Hz, %d channels, %d bits%s\n",
                   wave.sampleRate, wave.channels, wave.bitsPerSample,
                   wave.extensible ? " (extensible)" : "");
        CoTaskMemFree(connected.pbFormat);
        if (connected.pUnk)
            connected.pUnk->Release();
    }

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    control.QueryFrom(graph.Get(), IID_IMediaControl);
    events.QueryFrom(graph.Get(), IID_IMediaEvent);
    if (!control)
        return Fail(L"the graph has no IMediaControl");
    hr = control->Run();
    printf("graphplay: Run answered %s\n", Narrow(Hex(hr)).c_str());
    if (FAILED(hr))
        return Fail(L"the graph does not run");

    const DWORD started = GetTickCount();
    bool playing = true;
    double elapsed = 0;
    // Redrawn in place on a console only; into a file or a pipe a plain line every 5 s (and
    // one at the stop), as player.exe does.
    const bool inPlace = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
    DWORD lastLine = started;
    bool lineDrawn = false;
    while (playing && !interrupted && elapsed < options.seconds) {
        Sleep(100);
        const DWORD now = GetTickCount();
        elapsed = (now - started) / 1000.0;
        playing = TakeEvents(events.Get());
        if (!inPlace && now - lastLine < plainLineMs)
            continue;
        lastLine = now;
        PrintStatus(options, control.Get(), elapsed, chain.sink ? &wav : nullptr, inPlace);
        lineDrawn = true;
    }
    if (!inPlace || !lineDrawn)
        PrintStatus(options, control.Get(), elapsed, chain.sink ? &wav : nullptr, inPlace);
    if (inPlace)
        printf("\n");
    control->Stop();
    if (chain.sink)
        chain.sink->SetCallback(nullptr);
    wav.Finish();
    printf("graphplay: played %.1f s\n", elapsed);
    if (chain.sink)
        printf("graphplay: wrote %.1f s of audio to %s\n",
               wav.BytesPerSecond() > 0 ? double(wav.DataBytes()) / wav.BytesPerSecond() : 0.0,
               options.wav.c_str());
    graph->RemoveFilter(source.Get());
    return playing || elapsed >= options.seconds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    GraphplayOptions options;
    std::string error;
    if (!ParseGraphplayOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "graphplay: %s\n%s", error.c_str(), GraphplayUsage().c_str());
        return 2;
    }
    if (options.help) {
        printf("%s", GraphplayHelp().c_str());
        return 0;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return Fail(L"COM cannot be initialised");
    const int code = Play(options);
    CoUninitialize();
    return code;
}
