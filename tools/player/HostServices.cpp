#include "HostServices.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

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
    WinampHost::Attach(module, window, dll);
}

int HostServices::Open(int sampleRate, int channels, int bitsPerSample, int, int) {
    if (bitsPerSample > maxBits) {
        ++refusedOpens;
        return -1;
    }
    ++opens;
    openRate = sampleRate;
    openChannels = channels;
    openBits = bitsPerSample;
    return output->Open(sampleRate, channels, bitsPerSample);
}

void HostServices::Close() {
    ++closes;
    output->Close();
}

int HostServices::Write(char* data, int length) {
    ++writes;
    if (length > 0)
        writtenBytes += length;
    lastWriteTick = GetTickCount();
    Meter(data, length);
    return output->Write(data, length);
}

void HostServices::Info(int kbps, int kHz, int channels, int) {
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

void HostServices::VisualisationInit(int latency, int sampleRate) {
    visLatency = latency;
    visSampleRate = sampleRate;
}

void HostServices::VisualisationInfo(int sampleRate, int channels) {
    visChannels = channels;
    visSampleRate = sampleRate;
}

VisualisationSetup HostServices::GetVisualisationSetup() const {
    VisualisationSetup setup;
    setup.latency = visLatency;
    setup.sampleRate = visSampleRate;
    setup.channels = visChannels;
    return setup;
}

OutputFormat HostServices::GetOutputFormat() const {
    OutputFormat f;
    f.sampleRate = openRate;
    f.channels = openChannels;
    f.bitsPerSample = openBits;
    return f;
}

void HostServices::SpectrumData(void* data, int channels, int bitsPerSample, int) {
    ++saBlocks;
    visBlockChannels = channels;
    visBlockBits = bitsPerSample;
    visBlock = data;
    // A 16-bit copy of a wider block that is written (a 24-bit stream): the meter reads the
    // copy now, over the frames a visualisation takes, since the Write never names it.
    if (bitsPerSample == 16 && openBits != 16 && channels >= 1 && channels <= 2) {
        visBlock = nullptr;
        RaisePeaks(data, channels, visBlockFrames);
    }
}

void HostServices::Meter(const char* data, int length) {
    // The meter reads the block the visualisation was just fed, over at most the frames a
    // visualisation takes per block, and never past what is written.
    void* fed = visBlock.exchange(nullptr);
    int channels = visBlockChannels, bits = visBlockBits;
    if (fed != data || bits != 16 || channels < 1 || channels > 2 || length <= 0)
        return;
    RaisePeaks(data, channels, std::min(length / (channels * 2), visBlockFrames));
}

void HostServices::RaisePeaks(const void* data, int channels, int frames) {
    const int16_t* samples = static_cast<const int16_t*>(data);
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
