// An output that plays out in real time like a sound card (a buffer of two seconds, as
// player.exe's wav output) and notes every spell in which it ran dry once it had begun to sound
// without a break: the silences a listener hears.
#pragma once

#include "RealTimeBuffer.h"
#include "TimedOutput.h"

#include <mutex>

struct DrySpells {
    int spells = 0;
    double seconds = 0; // their sum
    double longest = 0; // seconds
};

class PacedOutput : public TimedOutput {
public:
    int Open(int sampleRate, int channels, int bitsPerSample) override;
    int Write(const char* data, int length) override;
    int CanWrite() override;
    int GetOutputTime() override;
    const char* Name() const override { return "timed paced"; }

    // The spells since the card began to sound without a break.
    DrySpells Spells();

    static constexpr int BufferMs = 2000;

private:
    std::mutex paceLock;
    RealTimeBuffer buffer;
    int bytesPerSecond = 0;
    double soundsUntil = 0; // NowSeconds() at which what was written has played out
    DrySpells spells;
};
