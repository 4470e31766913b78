// The rules the player holds an input plug-in to: a Write of at most maxWriteBytes and of no
// more than CanWrite last answered, each one block of visBlockFrames frames (or what the DSP
// made of one; a frame more or fewer for the drift correction), a DSP handed only such blocks, a
// VSASetInfo naming Open's sample rate and channels, in that order, and no Write while the output
// is paused. Every breach is counted; the first few are kept as lines.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class HostRules {
public:
    // Forgets the stream and the breaches.
    void Reset();

    // An output opens playing.
    void OnOpen(int sampleRate, int channels, int bitsPerSample);
    void OnPause(int pause);
    void OnCanWrite(int room);
    void OnDsp(int frames, int answered);
    void OnWrite(int length);
    void OnVisualisationInfo(int sampleRate, int channels);

    int BreachCount() const;
    std::vector<std::string> Breaches() const;

private:
    void Breach(const std::string& what); // the caller holds the lock

    mutable std::mutex lock;
    int openRate = 0, openChannels = 0, frameBytes = 0;
    int lastRoom = 0;
    int dspFrames = -1; // what the DSP answered for the block about to be written; -1: none
    bool paused = false;
    int breachCount = 0;
    std::vector<std::string> breaches;
};
