// The plug-in's graph, on the host's thread: for each Play it builds network source -> the
// platform's decoder for the stream's layer (DecoderChain) -> sample sink, and it runs,
// pauses, stops and tears it down for the module's entries. The sink hands the decoded PCM to
// the session's OutputWriter on the graph's streaming thread.
//
// Threads: every member is the host thread's. The writer is the streaming thread's while the
// graph runs; the session calls it only while no streaming thread runs (Prepare before the
// sink is given it, Restart before each Run, DropPartBlock after each Stop, Detach at the
// teardown), which is how its state crosses between the two threads. The source's
// IReceptionOptions here serves the host thread's status calls; the writer holds references
// of its own to the source for the streaming thread's.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <dshow.h>

#include "AddressOptions.h"
#include "AddressRules.h"
#include "ComPtr.h"
#include "DecoderChain.h"
#include "IDatagramSource.h"
#include "IReceptionOptions.h"
#include "OutputWriter.h"
#include "WinampModules.h"

#include <cstdint>
#include <string>

static_assert(sizeof(WAVEFORMATEX) == 18, "the stream format is the format block's first 18 bytes");

enum class PlayerState : int { Running = 0, Paused = 1, Stopped = 2 };

class GraphSession {
public:
    GraphSession() = default;
    GraphSession(const GraphSession&) = delete;
    GraphSession& operator=(const GraphSession&) = delete;

    void SetModule(In_Module* module);
    // server: at most 259 characters.
    void SetAddress(const char* server, int port);
    // A name the source opens by itself (IFileSourceFilter::Load: a session description file)
    // in place of an address; SetAddress forgets it.
    void SetLoadName(const std::wstring& name) { loadName = name; }
    // The local interface to join on (an address of either family, an index or a name), or
    // the one the platform routes the group to.
    void SetInterface(const AddressOptions::InterfaceChoice& choice) { chosenInterface = choice; }
    // The source's jitter reserve in milliseconds; 0 for its default.
    void SetLatency(int ms) { latencyMs = ms; }
    // A transport stream's program; 0 for the first with MPEG audio.
    void SetProgram(int number) { program = number; }
    // The PCM format of a dynamic RTP payload type ("?format="); null for none.
    void SetPcmFormat(const PcmFormat* format);
    // The PCM channels that play ("?channels="); {} for the default.
    void SetPcmChannels(const PcmChannelChoice& choice) { pcmChannels = choice; }
    // The source's reception status while a graph is built; false without one.
    bool GetReceptionStatus(ReceptionStatus* status);
    // The source's datagram counts while a graph is built; false without one.
    bool GetReceptionCounts(ReceptionCounts* counts);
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
    // From the player's regular calls on the host thread: once the stream's format changed in
    // what the graph plays (OutputWriter::FormatChanged), the graph is built anew on the
    // stream as it is now, and the output closed and opened again at the new format. True
    // when that happened (the stream format is then the new one), played or not.
    bool FollowFormatChange();
    int TearDown();
    void Shutdown();

private:
    // Build steps (GraphSteps.cpp)
    HRESULT AddSource();
    // The source opened on its address or its load name.
    HRESULT OpenSource(IBaseFilter* source, IDatagramSource* datagrams);
    HRESULT ConnectAndOpenOutput();
    void ReleaseAll();
    // The refusal for a failed step: the filters unregistered, or what the step names.
    void Refuse(HRESULT hr, const char* what);

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> mediaControl;
    char server[AddressRules::serverSize] = {};
    int port = AddressRules::defaultPort;
    AddressOptions::InterfaceChoice chosenInterface;
    int latencyMs = 0;
    int program = 0;
    // As IReceptionOptions::SetPcmFormat takes it, "" for none.
    char pcmFormat[ReceptionFormatSize] = "";
    PcmChannelChoice pcmChannels;
    std::wstring loadName;
    ComPtr<IReceptionOptions> reception;
    ComPtr<IPin> sourcePin;
    // The decoder's and the sink's pins and the sink's ICallbackSink.
    DecoderChain::Chain chain;
    PlayerState state = PlayerState::Stopped;
    WAVEFORMATEX streamFormat = {};
    In_Module* module = nullptr;
    char refusal[ReceptionRefusalSize + 64] = "";
    // Kept across builds, as the drift correction it steers with is.
    OutputWriter writer;
};
