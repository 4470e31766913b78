// A stand-in for the player for long runs: an output whose CanWrite always has room for one
// Write of the most an output takes, and visualisation functions that only count their calls.
// It keeps nothing per call, so the process's memory shows what the plug-in holds, not what
// the host recorded. The host's rules are those of WinampHost.
#pragma once

#include <windows.h>

#include "WinampHost.h"

class CountingHost : public WinampHost {
public:
    // Fills the host's fields of module; only one host is attached at a time.
    explicit CountingHost(In_Module* module);
    ~CountingHost() override;

    LONG Opens() const { return opens; }
    LONG Closes() const { return closes; }
    LONG Writes() const { return writes; }
    // Feeds of the visualisation, both kinds together.
    LONG Feeds() const { return feeds; }

protected:
    // WinampHost
    const char* OutputName() const override { return "counting output"; }
    int Open(int sampleRate, int channels, int bits, int bufferMs, int prebufferMs) override;
    void Close() override { InterlockedIncrement(&closes); }
    int Write(char* data, int length) override;
    int CanWrite() override { return maxWriteBytes; }
    int GetOutputTime() override { return GetWrittenTime(); }
    int GetWrittenTime() override;
    void SpectrumData(void*, int, int, int) override { InterlockedIncrement(&feeds); }
    void WaveformData(void*, int, int, int) override { InterlockedIncrement(&feeds); }

private:
    volatile LONG opens = 0, closes = 0, writes = 0, feeds = 0;
    volatile LONG bytesPerSecond = 0;
    volatile LONG written = 0; // bytes, since the host was made
};
