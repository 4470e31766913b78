// A stand-in for the player for long runs: an output whose CanWrite always has room for one
// Write of the most an output takes, and visualisation functions that only count their calls.
// It keeps nothing per call, so the process's memory shows what the plug-in holds, not what
// the host recorded. It counts the host's rules broken (a Write over maxWriteBytes or other
// than one block of visBlockFrames frames, a VSASetInfo that does not name Open's sample rate
// and channels).
#pragma once

#include <windows.h>

#include "WinampModules.h"

class CountingHost {
public:
    // Fills the host's fields of module; only one host is attached at a time.
    explicit CountingHost(In_Module* module);
    ~CountingHost();
    CountingHost(const CountingHost&) = delete;
    CountingHost& operator=(const CountingHost&) = delete;

    LONG Opens() const { return opens; }
    LONG Closes() const { return closes; }
    LONG Writes() const { return writes; }
    // Feeds of the visualisation, both kinds together.
    LONG Feeds() const { return feeds; }
    LONG Breaches() const { return breaches; }

private:
    static int Open(int sampleRate, int channels, int bits, int bufferMs, int prebufferMs);
    static void Close();
    static int Write(char* data, int length);
    static int CanWrite();
    static int GetWrittenTime();
    static void Feed(void* data, int channels, int bits, int timestamp);
    static void VisualisationInfo(int sampleRate, int channels);

    In_Module* module;
    Out_Module out = {};
    volatile LONG opens = 0, closes = 0, writes = 0, feeds = 0;
    volatile LONG bytesPerSecond = 0;
    volatile LONG sampleRate = 0, channels = 0, blockBytes = 0;
    volatile LONG breaches = 0;
    volatile LONG written = 0; // bytes, since the host was made
};
