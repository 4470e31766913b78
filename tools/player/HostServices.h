// The host's side of the In_Module record: the visualisation feeds, SetInfo, the DSP and the
// output module record that forwards to the chosen Output. Function pointers carry no
// context, so the host state is one object per process. It holds the plug-in to the host's
// rules: a Write of more than maxWriteBytes or more than CanWrite last answered, a Write other
// than one block of visBlockFrames frames (or what the DSP made of one), a DSP handed anything
// else, and a VSASetInfo that does not name Open's sample rate and channels are breaches.
#pragma once

#include "Output.h"
#include "WinampModules.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// The DSPs the host can make active: halve every sample, or play every frame twice.
enum class PlayerDsp { None, Gain, Stretch };

struct StreamInfo {
    int kbps = 0;
    int kHz = 0;
    int channels = 0;
    bool known = false;
};

struct VisualisationSetup {
    int latency = 0;
    int sampleRate = 0;
    int channels = 0;
};

struct OutputFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
};

class HostServices {
public:
    static HostServices& Instance();

    // Fills the host's fields of module; output serves its outMod record.
    void Attach(In_Module* module, HWND window, HINSTANCE dll, Output* output);
    void SetDsp(PlayerDsp dsp) { this->dsp = dsp; }
    PlayerDsp Dsp() const { return dsp; }
    // The rules broken so far, one line each (the first few).
    std::vector<std::string> Breaches() const;

    StreamInfo GetStreamInfo() const;
    VisualisationSetup GetVisualisationSetup() const;
    OutputFormat GetOutputFormat() const;
    // Peak levels (0 to 32767) of the blocks fed since the last call.
    void TakeLevels(int& left, int& right);
    long long WrittenBytes() const { return writtenBytes; }
    DWORD LastWriteTick() const { return lastWriteTick; }

    std::atomic<int> saBlocks{0};
    std::atomic<int> vsaBlocks{0};
    std::atomic<int> writes{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> dspBlocks{0};

    // Called by the function pointers of the records.
    void OnInfo(int kbps, int kHz, int channels);
    void OnVisualisationInit(int latency, int sampleRate);
    void OnVisualisationInfo(int sampleRate, int channels);
    int OnCanWrite(int room);
    // Applies the DSP in place; answers the frames it left.
    int OnDsp(short* samples, int frames, int bitsPerSample, int channels);
    void OnSpectrumData(void* data, int channels, int bitsPerSample);
    void OnOpen(int sampleRate, int channels, int bitsPerSample);
    void OnWrite(const char* data, int length);

    Output* output = nullptr;

private:
    HostServices() = default;

    std::atomic<int> infoKbps{0}, infoKHz{0}, infoChannels{0};
    std::atomic<bool> infoKnown{false};
    std::atomic<int> visLatency{0}, visSampleRate{0}, visChannels{0};
    std::atomic<int> openRate{0}, openChannels{0}, openBits{0};
    // The block last handed to the visualisation; its length is known only when it is
    // written, so it is measured then.
    std::atomic<void*> visBlock{nullptr};
    std::atomic<int> visBlockChannels{0}, visBlockBits{0};
    std::atomic<int> peakLeft{0}, peakRight{0};
    std::atomic<long long> writtenBytes{0};
    std::atomic<DWORD> lastWriteTick{0};

    void CheckWrite(int length);
    void Breach(const std::string& what);
    std::atomic<PlayerDsp> dsp{PlayerDsp::None};
    mutable std::mutex ruleLock;
    int lastRoom = 0;
    int dspFrames = -1; // what the DSP answered for the block about to be written; -1: none
    std::vector<std::string> breaches;
};
