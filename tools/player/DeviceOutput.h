// Plays through the system's waveOut: a ring of blocks, about two seconds in all, that the
// device plays in turn.
#pragma once

#include "Output.h"

#include <windows.h>
#include <mmsystem.h>

#include <mutex>
#include <vector>

class DeviceOutput : public Output {
public:
    ~DeviceOutput() override;

    int Open(int sampleRate, int channels, int bitsPerSample) override;
    void Close() override;
    int Write(const char* data, int length) override;
    int CanWrite() override;
    int IsPlaying() override;
    int Pause(int pause) override;
    void SetVolume(int volume) override;
    void SetPan(int) override {}
    void Flush(int timeMs) override;
    int GetOutputTime() override;
    int GetWrittenTime() override;
    const char* Name() const override { return "device"; }

private:
    struct Block {
        WAVEHDR header = {};
        std::vector<char> bytes;
    };
    static constexpr int BlockCount = 16;
    static constexpr int BlockMs = 125;

    bool IsQueued(const Block& b) const;
    void Submit(Block& b);
    void CloseDevice();

    std::mutex lock;
    HWAVEOUT device = nullptr;
    std::vector<Block> blocks;
    int current = 0; // the block being filled
    int fill = 0;    // bytes in it
    int bytesPerSecond = 0;
    int frameBytes = 1;
    long long written = 0;
    long long playedBase = 0; // bytes played before the last reset of the device position
    bool paused = false;
};
