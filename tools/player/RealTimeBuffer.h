// The accounting of a sound device's buffer: what is written plays out at the real-time rate
// of the format, and play stops when the buffer runs empty, as a device under-runs.
#pragma once

#include <windows.h>

class RealTimeBuffer {
public:
    void Reset(int bytesPerSecond, int capacityBytes);
    void Add(int bytes);
    // Bytes the buffer can take now.
    int Room();
    long long Played();
    long long Written() const { return written; }
    int BytesPerSecond() const { return bytesPerSecond; }
    // Plays out this many parts per million faster (negative: slower) than the format says,
    // as a sound card's own clock does.
    void SetClockPpm(int ppm) { clockFactor = 1 + ppm / 1e6; }
    // While paused nothing plays out.
    void SetPaused(bool paused);
    bool Paused() const { return paused; }
    // Drops what has not played yet and starts again with atBytes written and played.
    void Restart(long long atBytes);

private:
    void Advance();
    double Now() const;

    int bytesPerSecond = 0;
    int capacity = 0;
    long long written = 0;
    double played = 0;
    double lastTick = 0;
    bool paused = false;
    double clockFactor = 1;
};
