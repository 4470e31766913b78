// An output that takes everything at once, like player.exe's null output, and notes when the
// first and the last block were written: throughput and start-up are read from those times.
#pragma once

#include <windows.h>

#include "NullOutput.h"

#include <mutex>

struct WriteRecord {
    int bytesPerSecond = 0;
    int writes = 0;
    long long bytes = 0;
    long long firstBytes = 0; // the first block's length
    double firstWrite = 0;    // NowSeconds() at the first and at the last Write
    double lastWrite = 0;
    double oneSecondWrite = 0; // the Write that completed the first second of audio; 0: none
    // Where a sound card would have begun to sound without a break: the first Write of the run
    // that first holds a second of audio, a run ending where the audio written since its first
    // Write falls behind the time since then (the card would have run dry). 0: none yet.
    double continuousWrite = 0;
    double runStart = 0;
    long long runBytes = 0;
    // The writing thread (the graph's streaming thread), and its CPU seconds at the first Write.
    DWORD writer = 0;
    double firstThreadCpu = 0;

    double Seconds() const { return bytesPerSecond ? double(bytes) / bytesPerSecond : 0; }
};

// The null output's behaviour, with the writes recorded.
class TimedOutput : public NullOutput {
public:
    int Open(int sampleRate, int channels, int bitsPerSample) override;
    int Write(const char* data, int length) override;
    int GetWrittenTime() override;
    const char* Name() const override { return "timed null"; }

    // What has been written since the last Open.
    WriteRecord Record();
    // The CPU seconds the writing thread has used since the first Write, read now from outside
    // it (once, so that the reading costs the timed span nothing); 0 before any Write.
    double WriterCpuSeconds();

private:
    std::mutex lock;
    WriteRecord record;
};
