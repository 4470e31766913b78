// The plug-in's one playback object: builds the graph network source -> ACM wrapper -> sample
// sink for each Play, runs and stops it for the module's entries, and takes every decoded
// sample from the sink to the player's output.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <dshow.h>

#include "AddressRules.h"
#include "ICallbackSink.h"
#include "WinampModules.h"

static_assert(sizeof(WAVEFORMATEX) == 18, "the stream format is the format block's first 18 bytes");

enum class PlayerState : int { Running = 0, Paused = 1, Stopped = 2 };

class StreamPlayer : public ISampleCallback {
public:
    StreamPlayer();
    ~StreamPlayer() override;
    StreamPlayer(const StreamPlayer&) = delete;
    StreamPlayer& operator=(const StreamPlayer&) = delete;

    void SetModule(In_Module* module);
    // server: at most 259 characters.
    void SetAddress(const char* server, int port);
    int Build();
    int RunGraph();
    int StopGraph();
    PlayerState GetState() const { return state; }
    const WAVEFORMATEX* GetStreamFormat() const { return &streamFormat; }
    int TearDown();
    void Shutdown();

    // ISampleCallback
    void Reserved(int, int) override;
    int OnSample(BYTE* data, int length) override;

    // A sample waits at most this long for room in the output before it is dropped, so a
    // stalled output cannot hold the graph (and with it Pause, Stop and Quit) for good. Until
    // the output has room again, the samples after it are dropped without waiting.
    static constexpr DWORD roomWaitMs = 2000;

private:
    // Build steps
    HRESULT AddSource();
    HRESULT AddDecoder();
    HRESULT AddSink();
    HRESULT ConnectAndOpenOutput();
    void ReleaseAll();

    IGraphBuilder* graph = nullptr;
    IMediaControl* mediaControl = nullptr;
    char server[AddressRules::serverSize] = {};
    int port = AddressRules::defaultPort;
    IPin* sourcePin = nullptr;
    IPin* decoderInputPin = nullptr;
    IPin* decoderOutputPin = nullptr;
    IPin* sinkPin = nullptr;
    PlayerState state = PlayerState::Stopped;
    WAVEFORMATEX streamFormat = {};
    In_Module* module = nullptr;
    ICallbackSink* sink = nullptr;
    SinkFormat pcmFormat = {};
    bool comInitialized = false;
    // Set when a sample was given up for want of room; written only by the streaming thread,
    // and cleared as each build opens the output.
    bool outputStalled = false;
};
