// An output that takes everything at once, like player.exe's null output, and notes when the
// first and the last block were written: throughput and start-up are read from those times.
#pragma once

#include "Output.h"

#include <mutex>

struct WriteRecord {
    int bytesPerSecond = 0;
    int writes = 0;
    long long bytes = 0;
    long long firstBytes = 0; // the first block's length
    double firstWrite = 0;    // NowSeconds() at the first and at the last Write
    double lastWrite = 0;
    double oneSecondWrite = 0; // the Write that completed the first second of audio; 0: none

    double Seconds() const { return bytesPerSecond ? double(bytes) / bytesPerSecond : 0; }
};

class TimedOutput : public Output {
public:
    int Open(int sampleRate, int channels, int bitsPerSample) override;
    void Close() override {}
    int Write(const char* data, int length) override;
    int CanWrite() override { return 1 << 30; }
    int IsPlaying() override { return 0; }
    int Pause(int) override { return 0; }
    void SetVolume(int) override {}
    void SetPan(int) override {}
    void Flush(int) override {}
    int GetOutputTime() override { return GetWrittenTime(); }
    int GetWrittenTime() override;
    const char* Name() const override { return "timed null"; }

    // What has been written since the last Open.
    WriteRecord Record();

private:
    std::mutex lock;
    WriteRecord record;
};
