// Whether the output plays in real time, told by its own clock (what it says it has played)
// against the wall clock. A sound card, or an output paced like one, plays a second a second
// give or take its drift of some hundred ppm; a disk writer or a null output takes the stream
// as fast as it is decoded, and its clock runs ahead of the wall clock. Only the first kind is
// steered against the drift: behind a faster consumer the source's queue level tells nothing
// of the two clocks (whoever feeds the queue sets it), and blocks left out there are only audio
// lost. Plain C++, no Windows call, so that any clock can be fed to it.
#pragma once

class OutputPace {
public:
    // Ahead of the wall clock by more than this within one window: faster than real time.
    static constexpr int aheadLimitMs = 1000;
    // A whole window without running ahead makes it real time again.
    static constexpr unsigned windowMs = 10000;

    // A run starts: the clocks are compared afresh, and the output counts as playing in real
    // time until its clock runs ahead.
    void Restart();
    // The output's clock read outputMs at nowMs of the wall clock (any origin; it may wrap).
    // Answers whether the output plays in real time.
    bool Read(unsigned nowMs, int outputMs);
    bool RealTime() const { return realTime; }

private:
    void StartWindow(unsigned nowMs, int outputMs);

    bool started = false;
    unsigned windowStartMs = 0;
    int windowOutputMs = 0;
    bool realTime = true;
};
