#include "CountingHost.h"

namespace {

CountingHost* current = nullptr;

void Nothing() {}
void NothingWindow(HWND) {}
void NothingInt(int) {}
int Zero() {
    return 0;
}
int ZeroInt(int) {
    return 0;
}
void NothingInit(int, int) {}
void NothingSetInfo(int, int, int, int) {}
int SAGetMode() {
    return 0;
}
int SAAdd(void*, int, int) {
    return 0;
}
int VSAGetMode(int*, int*) {
    return 0;
}
int VSAAdd(void*, int) {
    return 0;
}
int DspDoSamples(short*, int count, int, int, int) {
    return count;
}

} // namespace

int CountingHost::Open(int sampleRate, int channels, int bits, int, int) {
    InterlockedExchange(&current->bytesPerSecond, sampleRate * channels * bits / 8);
    InterlockedExchange(&current->sampleRate, sampleRate);
    InterlockedExchange(&current->channels, channels);
    InterlockedExchange(&current->blockBytes, visBlockFrames * channels * bits / 8);
    InterlockedIncrement(&current->opens);
    return 250;
}

void CountingHost::Close() {
    InterlockedIncrement(&current->closes);
}

int CountingHost::Write(char*, int length) {
    if (length > maxWriteBytes || length != current->blockBytes)
        InterlockedIncrement(&current->breaches);
    InterlockedExchangeAdd(&current->written, length);
    InterlockedIncrement(&current->writes);
    return 0;
}

int CountingHost::CanWrite() {
    return maxWriteBytes;
}

void CountingHost::VisualisationInfo(int rate, int count) {
    if (rate != current->sampleRate || count != current->channels)
        InterlockedIncrement(&current->breaches);
}

int CountingHost::GetWrittenTime() {
    const LONG rate = current->bytesPerSecond;
    return rate > 0 ? static_cast<int>(static_cast<long long>(current->written) * 1000 / rate) : 0;
}

void CountingHost::Feed(void*, int, int, int) {
    InterlockedIncrement(&current->feeds);
}

CountingHost::CountingHost(In_Module* m) : module(m) {
    current = this;
    out.version = 0x10;
    out.description = "counting output";
    out.Config = NothingWindow;
    out.About = NothingWindow;
    out.Init = Nothing;
    out.Quit = Nothing;
    out.Open = Open;
    out.Close = Close;
    out.Write = Write;
    out.CanWrite = CanWrite;
    out.IsPlaying = Zero;
    out.Pause = ZeroInt;
    out.SetVolume = NothingInt;
    out.SetPan = NothingInt;
    out.Flush = NothingInt;
    out.GetOutputTime = GetWrittenTime;
    out.GetWrittenTime = GetWrittenTime;
    if (!module)
        return;
    module->SAVSAInit = NothingInit;
    module->SAVSADeInit = Nothing;
    module->SAAddPCMData = Feed;
    module->SAGetMode = SAGetMode;
    module->SAAdd = SAAdd;
    module->VSAAddPCMData = Feed;
    module->VSAGetMode = VSAGetMode;
    module->VSAAdd = VSAAdd;
    module->VSASetInfo = VisualisationInfo;
    module->dsp_isactive = Zero;
    module->dsp_dosamples = DspDoSamples;
    module->SetInfo = NothingSetInfo;
    module->outMod = &out;
}

CountingHost::~CountingHost() {
    // The plug-in must not reach a host that is gone.
    if (module)
        module->Quit();
    current = nullptr;
}
