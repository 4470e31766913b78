// The graph's life and control: building it from its steps, running, pausing, stopping and
// tearing it down.
#include "GraphSession.h"

#include <cstdio>
#include <cstring>
#include <utility>

void GraphSession::SetModule(In_Module* m) {
    module = m;
}

void GraphSession::SetAddress(const char* text, int newPort) {
    std::size_t length = strnlen(text, sizeof server - 1);
    std::memcpy(server, text, length);
    server[length] = '\0';
    port = newPort;
    loadName.clear();
}

void GraphSession::SetPcmFormat(const PcmFormat* format) {
    static_assert(ReceptionFormatSize == PcmFormatTextSize, "a format's text fits either");
    pcmFormat[0] = '\0';
    if (format)
        FormatPcmFormat(*format, pcmFormat);
}

void GraphSession::Refuse(HRESULT hr, const char* what) {
    if (hr == REGDB_E_CLASSNOTREG)
        std::snprintf(refusal, sizeof refusal,
                      "the filters are not registered (regsvr32 Netspout.ax and Pcmdock.ax)");
    else
        std::snprintf(refusal, sizeof refusal, "%s (error 0x%08lX)", what,
                      static_cast<unsigned long>(hr));
}

int GraphSession::Build() {
    refusal[0] = '\0';
    if (graph)
        return -1;
    ComPtr<IGraphBuilder> newGraph;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                         IID_IGraphBuilder, newGraph.PutVoid());
    if (FAILED(hr)) {
        Refuse(hr, "the platform's filter graph could not be made");
        return -1;
    }
    graph = std::move(newGraph);
    // AddSource tells its own refusals.
    if (FAILED(AddSource())) {
        graph.Reset();
        return -1;
    }
    ComPtr<IMediaControl> control;
    // The sink first, then the decoder, which is connected to the source as it is added.
    if (FAILED(hr = DecoderChain::AddSink(graph.Get(), chain)))
        Refuse(hr, "the sample sink (Pcmdock.ax) could not be made");
    else if (FAILED(hr = DecoderChain::AddDecoder(graph.Get(), sourcePin.Get(), chain)))
        // The chain's sentence names the stream's format and each decoder's answer.
        std::snprintf(refusal, sizeof refusal, "%s", chain.refusal);
    else if (FAILED(hr = ConnectAndOpenOutput()))
        Refuse(hr, "the decoder did not take the stream, or the output did not open");
    else if (FAILED(hr = control.QueryFrom(graph.Get(), IID_IMediaControl)))
        Refuse(hr, "the graph has no media control");
    if (FAILED(hr)) {
        TearDown();
        return -1;
    }
    mediaControl = std::move(control);
    return 0;
}

int GraphSession::RunGraph() {
    // No streaming thread runs yet.
    writer.Restart();
    if (!mediaControl || FAILED(DecoderChain::Run(mediaControl.Get())))
        return -1;
    state = PlayerState::Running;
    return 0;
}

// The graph stops first, so that no Write comes once the output is paused; the output then
// holds what it has buffered instead of playing it on, and its clock stands still.
int GraphSession::Pause() {
    if (state != PlayerState::Running || StopGraph() != 0)
        return -1;
    Out_Module* out = module ? module->outMod : nullptr;
    if (out && out->Pause)
        out->Pause(1);
    return 0;
}

// What the output held at the pause is from before it: it goes, and the output's clock goes on
// from the time played. The output plays again before the graph runs and writes to it.
int GraphSession::UnPause() {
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

int GraphSession::StopGraph() {
    // As with Run, S_FALSE is a change the graph completes by itself.
    if (!mediaControl || FAILED(mediaControl->Stop()))
        return -1;
    // The streaming thread has left the sink.
    writer.DropPartBlock();
    state = PlayerState::Paused;
    return 0;
}

int GraphSession::TearDown() {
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

void GraphSession::Shutdown() {
    // The graph stops first, so no sample reaches the output after it is closed.
    if (state != PlayerState::Stopped)
        StopGraph();
    TearDown();
}

bool GraphSession::FollowFormatChange() {
    if (state != PlayerState::Running || !writer.FormatChanged())
        return false;
    // A fresh reception detects the stream anew, in its new format, and its decoder is chosen
    // for that format. The gap is the new reception's refill.
    Shutdown();
    if (Build() == 0 && RunGraph() != 0)
        TearDown();
    return true;
}

bool GraphSession::GetReceptionStatus(ReceptionStatus* status) {
    if (!reception || reception->GetReceptionStatus(status) != S_OK)
        return false;
    return true;
}

bool GraphSession::GetReceptionCounts(ReceptionCounts* counts) {
    return reception && reception->GetReceptionCounts(counts) == S_OK;
}

void GraphSession::ReleaseAll() {
    writer.Detach();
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
