#include "HostServices.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

Out_Module outModule;

HostServices& Host() {
    return HostServices::Instance();
}
Output* Out() {
    return Host().output;
}

// In_Module functions of the host.
void SAVSAInit(int latency, int sampleRate) {
    Host().OnVisualisationInit(latency, sampleRate);
}
void SAVSADeInit() {}
void SAAddPCMData(void* data, int channels, int bitsPerSample, int) {
    Host().OnSpectrumData(data, channels, bitsPerSample);
}
int SAGetMode() {
    return 0;
}
int SAAdd(void*, int, int) {
    return 0;
}
void VSAAddPCMData(void*, int, int, int) {
    ++Host().vsaBlocks;
}
int VSAGetMode(int* specChannels, int* waveChannels) {
    if (specChannels)
        *specChannels = 0;
    if (waveChannels)
        *waveChannels = 0;
    return 0;
}
int VSAAdd(void*, int) {
    return 0;
}
void VSASetInfo(int sampleRate, int channels) {
    Host().OnVisualisationInfo(sampleRate, channels);
}
int DspIsActive() {
    return Host().Dsp() != PlayerDsp::None;
}
int DspDoSamples(short* samples, int frames, int bitsPerSample, int channels, int) {
    return Host().OnDsp(samples, frames, bitsPerSample, channels);
}
void SetInfo(int kbps, int kHz, int channels, int) {
    Host().OnInfo(kbps, kHz, channels);
}

// Out_Module functions, forwarded to the chosen output.
void OutConfig(HWND) {}
void OutAbout(HWND) {}
void OutInit() {}
void OutQuit() {}
int OutOpen(int sampleRate, int channels, int bitsPerSample, int, int) {
    Host().OnOpen(sampleRate, channels, bitsPerSample);
    return Out()->Open(sampleRate, channels, bitsPerSample);
}
void OutClose() {
    ++Host().closes;
    Out()->Close();
}
int OutWrite(char* data, int length) {
    Host().OnWrite(data, length);
    return Out()->Write(data, length);
}
int OutCanWrite() {
    return Host().OnCanWrite(Out()->CanWrite());
}
int OutIsPlaying() {
    return Out()->IsPlaying();
}
int OutPause(int pause) {
    return Out()->Pause(pause);
}
void OutSetVolume(int volume) {
    Out()->SetVolume(volume);
}
void OutSetPan(int pan) {
    Out()->SetPan(pan);
}
void OutFlush(int timeMs) {
    Out()->Flush(timeMs);
}
int OutGetOutputTime() {
    return Out()->GetOutputTime();
}
int OutGetWrittenTime() {
    return Out()->GetWrittenTime();
}

void RaisePeak(std::atomic<int>& peak, int value) {
    int seen = peak;
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

} // namespace

HostServices& HostServices::Instance() {
    static HostServices host;
    return host;
}

void HostServices::Attach(In_Module* module, HWND window, HINSTANCE dll, Output* out) {
    output = out;
    {
        std::lock_guard<std::mutex> guard(ruleLock);
        breaches.clear();
        lastRoom = 0;
        dspFrames = -1;
    }
    outModule = {};
    outModule.version = 0x10;
    outModule.description = out->Name();
    outModule.id = 1;
    outModule.hMainWindow = window;
    outModule.hDllInstance = GetModuleHandleA(nullptr);
    outModule.Config = OutConfig;
    outModule.About = OutAbout;
    outModule.Init = OutInit;
    outModule.Quit = OutQuit;
    outModule.Open = OutOpen;
    outModule.Close = OutClose;
    outModule.Write = OutWrite;
    outModule.CanWrite = OutCanWrite;
    outModule.IsPlaying = OutIsPlaying;
    outModule.Pause = OutPause;
    outModule.SetVolume = OutSetVolume;
    outModule.SetPan = OutSetPan;
    outModule.Flush = OutFlush;
    outModule.GetOutputTime = OutGetOutputTime;
    outModule.GetWrittenTime = OutGetWrittenTime;

    module->hMainWindow = window;
    module->hDllInstance = dll;
    module->SAVSAInit = SAVSAInit;
    module->SAVSADeInit = SAVSADeInit;
    module->SAAddPCMData = SAAddPCMData;
    module->SAGetMode = SAGetMode;
    module->SAAdd = SAAdd;
    module->VSAAddPCMData = VSAAddPCMData;
    module->VSAGetMode = VSAGetMode;
    module->VSAAdd = VSAAdd;
    module->VSASetInfo = VSASetInfo;
    module->dsp_isactive = DspIsActive;
    module->dsp_dosamples = DspDoSamples;
    module->SetInfo = SetInfo;
    module->outMod = &outModule;
}

void HostServices::OnInfo(int kbps, int kHz, int channels) {
    infoKbps = kbps;
    infoKHz = kHz;
    infoChannels = channels;
    infoKnown = true;
}

StreamInfo HostServices::GetStreamInfo() const {
    StreamInfo info;
    info.kbps = infoKbps;
    info.kHz = infoKHz;
    info.channels = infoChannels;
    info.known = infoKnown;
    return info;
}

void HostServices::OnVisualisationInit(int latency, int sampleRate) {
    visLatency = latency;
    visSampleRate = sampleRate;
}

void HostServices::OnVisualisationInfo(int sampleRate, int channels) {
    visChannels = channels;
    visSampleRate = sampleRate;
    if (sampleRate != openRate || channels != openChannels)
        Breach("VSASetInfo(" + std::to_string(sampleRate) + ", " + std::to_string(channels) +
               ") after Open(" + std::to_string(openRate) + ", " + std::to_string(openChannels) +
               "): the sample rate comes first");
}

int HostServices::OnCanWrite(int room) {
    std::lock_guard<std::mutex> guard(ruleLock);
    lastRoom = room;
    return room;
}

int HostServices::OnDsp(short* samples, int frames, int bitsPerSample, int channels) {
    ++dspBlocks;
    int answer = frames;
    if (bitsPerSample == 16 && channels > 0 && frames > 0) {
        if (dsp == PlayerDsp::Gain) {
            for (int i = 0; i < frames * channels; ++i)
                samples[i] = short(samples[i] / 2);
        } else if (dsp == PlayerDsp::Stretch) {
            // From the end, so that no frame is overwritten before it is copied.
            for (int f = frames - 1; f >= 0; --f)
                for (int c = 0; c < channels; ++c)
                    samples[(2 * f + 1) * channels + c] = samples[2 * f * channels + c] =
                        samples[f * channels + c];
            answer = 2 * frames;
        }
    }
    if (frames != visBlockFrames)
        Breach("the DSP was handed " + std::to_string(frames) + " frames, not " +
               std::to_string(visBlockFrames));
    std::lock_guard<std::mutex> guard(ruleLock);
    dspFrames = answer;
    return answer;
}

void HostServices::CheckWrite(int length) {
    const int frameBytes = openChannels * openBits / 8;
    std::lock_guard<std::mutex> guard(ruleLock);
    const int expected = (dspFrames >= 0 ? dspFrames : visBlockFrames) * frameBytes;
    const std::string write = "a Write of " + std::to_string(length) + " bytes";
    if (length > maxWriteBytes)
        breaches.push_back(write + ", over the " + std::to_string(maxWriteBytes) +
                           " an output takes");
    if (length > lastRoom)
        breaches.push_back(write + " where CanWrite answered " + std::to_string(lastRoom));
    if (length != expected)
        breaches.push_back(write + ", not one block of " + std::to_string(expected));
    dspFrames = -1;
    if (breaches.size() > 10)
        breaches.resize(10);
}

void HostServices::Breach(const std::string& what) {
    std::lock_guard<std::mutex> guard(ruleLock);
    if (breaches.size() < 10)
        breaches.push_back(what);
}

std::vector<std::string> HostServices::Breaches() const {
    std::lock_guard<std::mutex> guard(ruleLock);
    return breaches;
}

VisualisationSetup HostServices::GetVisualisationSetup() const {
    VisualisationSetup setup;
    setup.latency = visLatency;
    setup.sampleRate = visSampleRate;
    setup.channels = visChannels;
    return setup;
}

void HostServices::OnOpen(int sampleRate, int channels, int bitsPerSample) {
    ++opens;
    openRate = sampleRate;
    openChannels = channels;
    openBits = bitsPerSample;
}

OutputFormat HostServices::GetOutputFormat() const {
    OutputFormat f;
    f.sampleRate = openRate;
    f.channels = openChannels;
    f.bitsPerSample = openBits;
    return f;
}

void HostServices::OnSpectrumData(void* data, int channels, int bitsPerSample) {
    ++saBlocks;
    visBlockChannels = channels;
    visBlockBits = bitsPerSample;
    visBlock = data;
}

void HostServices::OnWrite(const char* data, int length) {
    CheckWrite(length);
    ++writes;
    if (length > 0)
        writtenBytes += length;
    lastWriteTick = GetTickCount();

    // The meter reads the block the visualisation was just fed, over at most the 576 frames
    // a visualisation takes per block, and never past what is written.
    void* fed = visBlock.exchange(nullptr);
    int channels = visBlockChannels, bits = visBlockBits;
    if (fed != data || bits != 16 || channels < 1 || channels > 2 || length <= 0)
        return;
    const int frameBytes = channels * 2;
    int frames = std::min(length / frameBytes, 576);
    const int16_t* samples = reinterpret_cast<const int16_t*>(data);
    int left = 0, right = 0;
    for (int i = 0; i < frames; ++i) {
        int l = std::abs(int(samples[i * channels]));
        int r = channels == 2 ? std::abs(int(samples[i * channels + 1])) : l;
        left = std::max(left, l);
        right = std::max(right, r);
    }
    RaisePeak(peakLeft, std::min(left, 32767));
    RaisePeak(peakRight, std::min(right, 32767));
}

void HostServices::TakeLevels(int& left, int& right) {
    left = peakLeft.exchange(0);
    right = peakRight.exchange(0);
}
