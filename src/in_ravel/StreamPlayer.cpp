// StreamPlayer's life and control: the host thread's apartment, building the graph from its
// steps, running, stopping and tearing it down.
#include "StreamPlayer.h"

#include <cstring>
#include <utility>

void StreamPlayer::EnterApartment() {
    if (comThread != 0)
        return;
    comThread = GetCurrentThreadId();
    // S_FALSE (the host's thread is in its apartment already) is counted too and owes its
    // CoUninitialize; a thread in the multithreaded apartment answers RPC_E_CHANGED_MODE and
    // keeps it, which serves the graph as well.
    comInitialized = SUCCEEDED(CoInitialize(nullptr));
}

void StreamPlayer::LeaveApartment() {
    // Only on the thread that entered: another thread's COM is not ours to undo.
    if (comThread != GetCurrentThreadId())
        return;
    if (comInitialized)
        CoUninitialize();
    comInitialized = false;
    comThread = 0;
}

void StreamPlayer::SetModule(In_Module* m) {
    module = m;
}

void StreamPlayer::SetAddress(const char* text, int newPort) {
    std::size_t length = strnlen(text, sizeof server - 1);
    std::memcpy(server, text, length);
    server[length] = '\0';
    port = newPort;
}

int StreamPlayer::Build() {
    if (graph)
        return -1;
    ComPtr<IGraphBuilder> newGraph;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                         IID_IGraphBuilder, newGraph.PutVoid());
    if (FAILED(hr))
        return -1;
    graph = std::move(newGraph);
    if (FAILED(AddSource())) {
        graph.Reset();
        return -1;
    }
    ComPtr<IMediaControl> control;
    if (FAILED(DecoderChain::AddSink(graph.Get(), chain)) ||
        FAILED(DecoderChain::AddDecoder(graph.Get(), sourcePin.Get(), chain)) ||
        FAILED(ConnectAndOpenOutput()) ||
        FAILED(control.QueryFrom(graph.Get(), IID_IMediaControl))) {
        TearDown();
        return -1;
    }
    mediaControl = std::move(control);
    return 0;
}

int StreamPlayer::RunGraph() {
    if (!mediaControl || FAILED(DecoderChain::Run(mediaControl.Get())))
        return -1;
    state = PlayerState::Running;
    return 0;
}

// The graph stops first, so that no Write comes once the output is paused; the output then
// holds what it has buffered instead of playing it on, and its clock stands still.
int StreamPlayer::Pause() {
    if (state != PlayerState::Running || StopGraph() != 0)
        return -1;
    Out_Module* out = module ? module->outMod : nullptr;
    if (out && out->Pause)
        out->Pause(1);
    return 0;
}

// What the output held at the pause is from before it: it goes, and the output's clock goes on
// from the time played. The output plays again before the graph runs and writes to it.
int StreamPlayer::UnPause() {
    if (state != PlayerState::Paused)
        return -1;
    Out_Module* out = module ? module->outMod : nullptr;
    if (out && out->Flush && out->GetOutputTime)
        out->Flush(out->GetOutputTime());
    if (out && out->Pause)
        out->Pause(0);
    if (RunGraph() == 0)
        return 0;
    if (out && out->Pause)
        out->Pause(1);
    return -1;
}

int StreamPlayer::StopGraph() {
    // As with Run, S_FALSE is a change the graph completes by itself.
    if (!mediaControl || FAILED(mediaControl->Stop()))
        return -1;
    // The streaming thread has left the sink: a part block gathered before the stop would only
    // sit in front of the live stream that a new run plays, so it goes.
    blocks.Clear();
    state = PlayerState::Paused;
    return 0;
}

int StreamPlayer::TearDown() {
    if (!graph)
        return -1;
    // Also when the output was never opened: the player's Close and SAVSADeInit accept that.
    if (module && module->SAVSADeInit)
        module->SAVSADeInit();
    if (module && module->outMod && module->outMod->Close)
        module->outMod->Close();
    state = PlayerState::Stopped;
    ReleaseAll();
    return 0;
}

void StreamPlayer::Shutdown() {
    // The graph stops first, so no sample reaches the output after it is closed.
    if (state != PlayerState::Stopped)
        StopGraph();
    TearDown();
}

bool StreamPlayer::GetReceptionStatus(ReceptionStatus* status) {
    return reception && reception->GetReceptionStatus(status) == S_OK;
}

void StreamPlayer::ReleaseAll() {
    reception.Reset();
    sourcePin.Reset();
    chain.decoderInput.Reset();
    chain.decoderOutput.Reset();
    chain.sinkInput.Reset();
    mediaControl.Reset();
    chain.sink.Reset();
    // The graph's last reference releases its filters, and the source closes its reception.
    graph.Reset();
}
