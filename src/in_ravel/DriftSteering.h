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
    // What Block answers to leave out the whole block: the queue has stayed seconds above the
    // level held (after a flood, or a burst the network held back), and blocks are left out
    // until it is back near that level.
    static constexpr int skipBlock = -2;
    // Seconds the averaged level stays more than burstMs above the level held before blocks
    // are left out, and how near the level they bring it.
    static constexpr double trimAfterSeconds = 10;
    static constexpr int trimToMs = 200;

    // A block of frames is about to be written while the queue holds levelMs of stream against
    // a mark of markMs. Answers -1 to leave out one frame, +1 to write one twice, 0 for
    // neither, or skipBlock.
    int Block(int frames, int levelMs, int markMs);
    // While blocks are left out the level is read before every block: each one moves it.
    bool Trimming() const { return trimming; }

    // The correction in parts per million of the stream (positive: frames added).
    int CorrectionPpm() const { return static_cast<int>(ppm); }
    // The level held, in ms; -1 while it is still being learnt.
    int TargetMs() const { return steering ? static_cast<int>(targetMs) : -1; }
    std::uint64_t FramesAdded() const { return added; }
    std::uint64_t FramesRemoved() const { return removed; }
    std::uint64_t BlocksSkipped() const { return skipped; }

private:
    // Settling, then learning the level to hold: true once it is learnt.
    bool Learn(int levelMs, double seconds);
    void Average(int levelMs, double seconds);
    // The averaged level is a burst off the level held: nothing steered, or blocks left out.
    int AfterBurst(double error, int levelMs, double seconds);
    // The PI step on the error, and the frame it settles at this block, if any.
    int Correct(double error, int frames, double seconds);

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
    // Seconds the averaged level has been a burst above the level held, and whether blocks
    // are being left out.
    double aboveSeconds = 0;
    bool trimming = false;
    std::uint64_t skipped = 0;
};
