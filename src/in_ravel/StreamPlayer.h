// The plug-in's one playback object: builds the graph network source -> ACM wrapper -> sample
// sink for each Play, runs and stops it for the module's entries, and takes the decoded PCM
// from the sink to the player's output in blocks of PcmBlocks::blockFrames frames.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <dshow.h>

#include <atomic>

#include "AddressRules.h"
#include "ComPtr.h"
#include "DecoderChain.h"
#include "DriftSteering.h"
#include "ICallbackSink.h"
#include "IReceptionOptions.h"
#include "PcmBlocks.h"
#include "WinampModules.h"

#include <cstdint>

static_assert(sizeof(WAVEFORMATEX) == 18, "the stream format is the format block's first 18 bytes");

enum class PlayerState : int { Running = 0, Paused = 1, Stopped = 2 };

class StreamPlayer : public ISampleCallback {
public:
    StreamPlayer() = default;
    ~StreamPlayer() override = default;
    StreamPlayer(const StreamPlayer&) = delete;
    StreamPlayer& operator=(const StreamPlayer&) = delete;

    // COM for the graph, on the thread that calls the playback entries: entered once, by the
    // first Play, and left again by Quit on that thread. Never in the module's load or unload,
    // which run under the loader lock on whatever thread loads or frees the library.
    void EnterApartment();
    void LeaveApartment();

    void SetModule(In_Module* module);
    // server: at most 259 characters.
    void SetAddress(const char* server, int port);
    // The local interface to join on (host order); 0 as the platform routes the group.
    void SetInterface(std::uint32_t address) { interfaceAddress = address; }
    // The source's jitter reserve in milliseconds; 0 for its default.
    void SetLatency(int ms) { latencyMs = ms; }
    // A transport stream's program; 0 for the first with MPEG audio.
    void SetProgram(int number) { program = number; }
    // The source's reception status while a graph is built; false without one.
    bool GetReceptionStatus(ReceptionStatus* status);
    int Build();
    // Why the last Build failed, as a sentence without its full stop; "" after a success.
    const char* Refusal() const { return refusal; }
    int RunGraph();
    int StopGraph();
    // The player's Pause and UnPause: the graph and the output paused and playing together.
    // Pause answers -1 and changes nothing unless playing, UnPause unless paused.
    int Pause();
    int UnPause();
    PlayerState GetState() const { return state; }
    const WAVEFORMATEX* GetStreamFormat() const { return &streamFormat; }
    int TearDown();
    void Shutdown();

    // ISampleCallback
    void Reserved(int, int) override;
    int OnSample(BYTE* data, int length) override;

    // A block waits at most this long for room in the output before it is dropped, so a
    // stalled output cannot hold the graph (and with it Pause, Stop and Quit) for good. Until
    // the output has room again, the blocks after it are dropped without waiting.
    static constexpr DWORD roomWaitMs = 2000;
    // The wait sleeps about as long as the output needs to play the bytes still missing for the
    // block and, where the output's buffer allows, the blocks behind it (at most maxGatherMs of
    // audio), never less than minRoomSleepMs; an output answering below zero is asked again
    // after maxRoomSleepMs. No sleep reaches past the bound.
    static constexpr DWORD minRoomSleepMs = 1;
    static constexpr DWORD maxRoomSleepMs = 10;
    static constexpr DWORD maxGatherMs = 100;

private:
    // Build steps
    HRESULT AddSource();
    HRESULT ConnectAndOpenOutput();
    void ReleaseAll();
    // The refusal for a failed step: the filters unregistered, or what the step names.
    void Refuse(HRESULT hr, const char* what);

    // Output steps, on the streaming thread
    int WriteBlock(int blocksAhead);
    bool WaitForRoom(int bytes, int gather);
    int RoomToGather(int bytes, int blocksAhead) const;
    DWORD RoomSleepMs(int room, int gather) const;
    long long PcmBytesPerSecond() const;
    // -1 to leave a frame out of the next block, +1 to write one twice, 0 for neither.
    int SteerDrift();

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> mediaControl;
    char server[AddressRules::serverSize] = {};
    int port = AddressRules::defaultPort;
    std::uint32_t interfaceAddress = 0;
    int latencyMs = 0;
    int program = 0;
    ComPtr<IReceptionOptions> reception;
    ComPtr<IPin> sourcePin;
    // The decoder's and the sink's pins and the sink's ICallbackSink.
    DecoderChain::Chain chain;
    PlayerState state = PlayerState::Stopped;
    WAVEFORMATEX streamFormat = {};
    In_Module* module = nullptr;
    SinkFormat pcmFormat = {};
    // Set when this thread's CoInitialize succeeded, so that Quit on it owes a CoUninitialize.
    bool comInitialized = false;
    DWORD comThread = 0;
    // Set when a block was given up for want of room; written only by the streaming thread,
    // and cleared as each build opens the output.
    bool outputStalled = false;
    // The most room the output has answered since it was opened; the streaming thread's, and
    // cleared with outputStalled.
    int largestRoom = 0;
    // The PCM not yet written: the streaming thread's while the graph runs, the host thread's
    // while it is stopped.
    PcmBlocks blocks;
    // The drift correction (streaming thread; restarted before each run) and the source's
    // queue as it last read it.
    DriftSteering drift;
    DWORD queueReadAt = 0;
    int queueLevelMs = 0, queueMarkMs = 0, queueRefills = 0, queueDrops = 0;
    std::atomic<int> correctionPpm{0};
    char refusal[ReceptionRefusalSize + 64] = "";
};
