/*
 * Turns the plain function pointers of the plug-in's records into virtual calls on one host
 * object. Attach stores the host in a process-wide pointer and fills both records with the static
 * functions of HostCalls; each of these looks the host up and forwards to its hook. The calls that
 * HostRules judges are reported to it on the way. The last host attached receives the calls,
 * including those of a module attached to an earlier one.
 */
#include "WinampHost.h"

namespace {

// Atomic because the plug-in may call from a thread other than the one that attaches.
std::atomic<WinampHost*> attached{nullptr};

} // namespace

// The functions of the records: each reaches the attached host.
struct HostCalls {
    // Needs an attached host: the pointer is used without a check, so the record functions may run
    // only between Attach and the end of the host.
    static WinampHost& Host() { return *attached.load(); }

    // Out_Module
    static void Config(HWND) { Host().Unused(); }
    static void About(HWND) { Host().Unused(); }
    static void Init() { Host().Unused(); }
    static void Quit() { Host().Unused(); }
    static int Open(int sampleRate, int channels, int bitsPerSample, int bufferMs,
                    int prebufferMs) {
        // The rules take the format even if the host then fails to open, and have it before the
        // first Write can be checked.
        Host().rules.OnOpen(sampleRate, channels, bitsPerSample);
        return Host().Open(sampleRate, channels, bitsPerSample, bufferMs, prebufferMs);
    }
    static void Close() { Host().Close(); }
    static int Write(char* data, int length) {
        Host().rules.OnWrite(length);
        return Host().Write(data, length);
    }
    static int CanWrite() {
        // The host is asked first, since the rules must remember the very answer the plug-in
        // receives.
        const int room = Host().CanWrite();
        Host().rules.OnCanWrite(room);
        return room;
    }
    static int IsPlaying() { return Host().IsPlaying(); }
    static int Pause(int pause) {
        Host().rules.OnPause(pause);
        return Host().Pause(pause);
    }
    static void SetVolume(int volume) { Host().SetVolume(volume); }
    static void SetPan(int pan) { Host().SetPan(pan); }
    static void Flush(int timeMs) { Host().Flush(timeMs); }
    static int GetOutputTime() { return Host().GetOutputTime(); }
    static int GetWrittenTime() { return Host().GetWrittenTime(); }

    // In_Module
    static void SAVSAInit(int latency, int sampleRate) {
        Host().VisualisationInit(latency, sampleRate);
    }
    static void SAVSADeInit() { Host().VisualisationDeInit(); }
    static void SAAddPCMData(void* data, int channels, int bitsPerSample, int timestamp) {
        Host().SpectrumData(data, channels, bitsPerSample, timestamp);
    }
    static int SAGetMode() { return Host().Unused(); }
    static int SAAdd(void*, int, int) { return Host().Unused(); }
    static void VSAAddPCMData(void* data, int channels, int bitsPerSample, int timestamp) {
        Host().WaveformData(data, channels, bitsPerSample, timestamp);
    }
    static int VSAGetMode(int* specChannels, int* waveChannels) {
        // Either pointer may be null; the ones given are set to 0, so the caller never reads an
        // unset value.
        if (specChannels)
            *specChannels = 0;
        if (waveChannels)
            *waveChannels = 0;
        return Host().Unused();
    }
    static int VSAAdd(void*, int) { return Host().Unused(); }
    static void VSASetInfo(int sampleRate, int channels) {
        Host().rules.OnVisualisationInfo(sampleRate, channels);
        Host().VisualisationInfo(sampleRate, channels);
    }
    static int DspIsActive() { return Host().Dsp() != HostDsp::None; }
    static int DspDoSamples(short* samples, int frames, int bitsPerSample, int channels,
                            int sampleRate) {
        // The order matters: the hook sees the samples before ApplyDsp works on them, and the
        // rules get the answer afterwards, because it sets the length expected of the next Write.
        Host().DspBlock(samples, frames, bitsPerSample, channels, sampleRate);
        const int answer = ApplyDsp(Host().Dsp(), samples, frames, bitsPerSample, channels);
        Host().rules.OnDsp(frames, answer);
        return answer;
    }
    static void SetInfo(int kbps, int kHz, int channels, int synched) {
        Host().Info(kbps, kHz, channels, synched);
    }
};

WinampHost::~WinampHost() {
    // The exchange clears the pointer only if it still names this host, so destroying an old host
    // leaves a newer one attached. It needs a variable it can overwrite on failure, hence the copy
    // of this.
    WinampHost* self = this;
    attached.compare_exchange_strong(self, nullptr);
}

// Quit may call back into the records, and those calls end in virtual hooks. Once the derived
// destructor has finished, its overrides are gone and some hooks are pure.
void WinampHost::QuitPlugin() {
    if (module)
        module->Quit();
}

void WinampHost::Attach(In_Module* m, HWND window, HINSTANCE dll) {
    module = m;
    rules.Reset();
    // Set before the records are filled, so a function pointer taken from them already finds its
    // host.
    attached = this;

    out = {};
    out.version = 0x10;
    // A virtual call: a derived host must have whatever its name depends on ready before Attach.
    // The record keeps the pointer, so the text must outlive it.
    out.description = OutputName();
    out.id = 1;
    out.hMainWindow = window;
    out.hDllInstance = GetModuleHandleA(nullptr);
    out.Config = HostCalls::Config;
    out.About = HostCalls::About;
    out.Init = HostCalls::Init;
    out.Quit = HostCalls::Quit;
    out.Open = HostCalls::Open;
    out.Close = HostCalls::Close;
    out.Write = HostCalls::Write;
    out.CanWrite = HostCalls::CanWrite;
    out.IsPlaying = HostCalls::IsPlaying;
    out.Pause = HostCalls::Pause;
    out.SetVolume = HostCalls::SetVolume;
    out.SetPan = HostCalls::SetPan;
    out.Flush = HostCalls::Flush;
    out.GetOutputTime = HostCalls::GetOutputTime;
    out.GetWrittenTime = HostCalls::GetWrittenTime;
    // Without a module the output record is still complete; just the plug-in's side is skipped.
    if (!module)
        return;

    if (window)
        module->hMainWindow = window;
    if (dll)
        module->hDllInstance = dll;
    module->SAVSAInit = HostCalls::SAVSAInit;
    module->SAVSADeInit = HostCalls::SAVSADeInit;
    module->SAAddPCMData = HostCalls::SAAddPCMData;
    module->SAGetMode = HostCalls::SAGetMode;
    module->SAAdd = HostCalls::SAAdd;
    module->VSAAddPCMData = HostCalls::VSAAddPCMData;
    module->VSAGetMode = HostCalls::VSAGetMode;
    module->VSAAdd = HostCalls::VSAAdd;
    module->VSASetInfo = HostCalls::VSASetInfo;
    module->dsp_isactive = HostCalls::DspIsActive;
    module->dsp_dosamples = HostCalls::DspDoSamples;
    module->SetInfo = HostCalls::SetInfo;
    // The module points into this object, so the host must outlive the module's use of its output.
    module->outMod = &out;
}
