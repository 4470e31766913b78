// player.exe's host: the output module forwards to the chosen Output (refusing samples wider
// than it is told to take), and the visualisation feeds, SetInfo and the writes are kept as
// figures for the status line and the summary.
// Function pointers carry no context, so the host is one object per process.
#pragma once

#include "Output.h"
#include "WinampHost.h"

#include <atomic>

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

class HostServices : public WinampHost {
public:
    static HostServices& Instance();

    // Fills the host's fields of module; output serves its outMod record.
    void Attach(In_Module* module, HWND window, HINSTANCE dll, Output* output);
    // The output refuses an Open of samples wider than bits, as an output set to 16 bits does.
    void SetMaxBits(int bits) { maxBits = bits; }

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
    // Opens refused for samples wider than the output takes.
    std::atomic<int> refusedOpens{0};
    std::atomic<int> closes{0};
    std::atomic<int> dspBlocks{0};

    Output* output = nullptr;

protected:
    // WinampHost
    const char* OutputName() const override { return output->Name(); }
    int Open(int sampleRate, int channels, int bitsPerSample, int, int) override;
    void Close() override;
    int Write(char* data, int length) override;
    int CanWrite() override { return output->CanWrite(); }
    int IsPlaying() override { return output->IsPlaying(); }
    int Pause(int pause) override { return output->Pause(pause); }
    void SetVolume(int volume) override { output->SetVolume(volume); }
    void SetPan(int pan) override { output->SetPan(pan); }
    void Flush(int timeMs) override { output->Flush(timeMs); }
    int GetOutputTime() override { return output->GetOutputTime(); }
    int GetWrittenTime() override { return output->GetWrittenTime(); }
    void VisualisationInit(int latency, int sampleRate) override;
    void SpectrumData(void* data, int channels, int bitsPerSample, int) override;
    void WaveformData(void*, int, int, int) override { ++vsaBlocks; }
    void VisualisationInfo(int sampleRate, int channels) override;
    void Info(int kbps, int kHz, int channels, int) override;
    void DspBlock(short*, int, int, int, int) override { ++dspBlocks; }

private:
    HostServices() = default;

    // Raises the meter's peaks from the block just written, if the visualisation was fed it.
    void Meter(const char* data, int length);
    // Raises them from frames 16-bit frames of channels.
    void RaisePeaks(const void* data, int channels, int frames);

    std::atomic<int> infoKbps{0}, infoKHz{0}, infoChannels{0};
    std::atomic<bool> infoKnown{false};
    std::atomic<int> visLatency{0}, visSampleRate{0}, visChannels{0};
    std::atomic<int> openRate{0}, openChannels{0}, openBits{0};
    std::atomic<int> maxBits{24};
    // The block last handed to the visualisation; its length is known only when it is
    // written, so it is measured then.
    std::atomic<void*> visBlock{nullptr};
    std::atomic<int> visBlockChannels{0}, visBlockBits{0};
    std::atomic<int> peakLeft{0}, peakRight{0};
    std::atomic<long long> writtenBytes{0};
    std::atomic<DWORD> lastWriteTick{0};
};
