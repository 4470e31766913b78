// Keeps the source's queue at its level against the drift between the sender's clock and the
// output's: now and then one PCM frame of a block is left out (the queue is growing: the sender
// is fast) or written twice (it is shrinking). Steered by the queue level averaged over tens of
// seconds, so a network's jitter moves nothing. The level held is the one the queue settles at
// once the output has filled its own buffer after a start (at most the refill mark): the
// output's buffer takes its part of the reserve, and holding the mark would add that much
// delay. At most one frame per minSpacing frames, never two in a row. Plain C++, no COM, so a
// day of it can be simulated.
#pragma once

#include <cstdint>

class DriftSteering {
public:
    // Frames between two corrections at least: 1000 ppm is the most it corrects.
    static constexpr int minSpacing = 1000;
    static constexpr int maxPpm = 1000000 / minSpacing;
    // The level's average follows over about this many seconds.
    static constexpr double averageSeconds = 30;
    // After a start the output fills its buffer for a while; the level is learnt after that.
    static constexpr double settleSeconds = 30;
    static constexpr double learnSeconds = 10;

    // Starts over (a new stream, after a refill or a pause): the correction is kept, since the
    // clocks are the same ones.
    void Restart(int sampleRate);
    // A block of frames is about to be written while the queue holds levelMs of stream against
    // a mark of markMs. Answers -1 to leave out one frame, +1 to write one twice, 0 for neither.
    int Block(int frames, int levelMs, int markMs);

    // The correction in parts per million of the stream (positive: frames added).
    int CorrectionPpm() const { return static_cast<int>(ppm); }
    // The level held, in ms; -1 while it is still being learnt.
    int TargetMs() const { return steering ? static_cast<int>(targetMs) : -1; }
    std::uint64_t FramesAdded() const { return added; }
    std::uint64_t FramesRemoved() const { return removed; }

private:
    int rate = 0;
    double sinceStart = 0;
    double learnSum = 0;
    double learnTime = 0;
    bool steering = false;
    double targetMs = 0;
    bool averaged = false;
    double averageMs = 0;
    // The integral part of the correction, and the whole.
    double integralPpm = 0;
    double ppm = 0;
    // Frames still owed (positive: to add), and frames since the last correction.
    double owed = 0;
    std::int64_t sinceCorrection = minSpacing;
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
};
