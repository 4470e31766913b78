// Takes everything at once and counts it: the graph then runs as fast as the stream arrives
// and the decoder works, which shows throughput. What it has taken counts as played, so its
// clock stands still while nothing is written, paused or not.
#pragma once

#include "Output.h"

#include <atomic>

class NullOutput : public Output {
public:
    int Open(int sampleRate, int channels, int bitsPerSample) override;
    void Close() override {}
    int Write(const char* data, int length) override;
    int CanWrite() override { return 1 << 30; }
    int IsPlaying() override { return 0; }
    int Pause(int pause) override { return paused.exchange(pause != 0); }
    void SetVolume(int) override {}
    void SetPan(int) override {}
    // Nothing is held back to drop: the times start again at timeMs.
    void Flush(int timeMs) override;
    int GetOutputTime() override { return GetWrittenTime(); }
    int GetWrittenTime() override;
    const char* Name() const override { return "null"; }

private:
    std::atomic<long long> written{0};
    std::atomic<int> bytesPerSecond{0};
    std::atomic<bool> paused{false};
};
