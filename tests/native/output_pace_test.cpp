// Whether the output plays in real time, from its clock against the wall clock: read every
// 100 ms, as the writer does while an output plays in real time.
#include "OutputPace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr unsigned readMs = 100;

// An output whose clock runs at rate against the wall clock (1: real time; 0: paused), read
// for seconds from where the last stretch ended.
struct Output {
    OutputPace pace;
    unsigned nowMs;
    double clockMs = 0;
    // The wall time of the first answer "not real time" and of the last one, in ms since this
    // output's start; -1 while none.
    long long firstFastMs = -1, lastFastMs = -1;
    long long elapsedMs = 0;

    explicit Output(unsigned startMs = 5000) : nowMs(startMs) { pace.Restart(); }

    void Play(double rate, double seconds) {
        for (unsigned ms = 0; ms < seconds * 1000; ms += readMs) {
            if (!pace.Read(nowMs, static_cast<int>(clockMs))) {
                if (firstFastMs < 0)
                    firstFastMs = elapsedMs;
                lastFastMs = elapsedMs;
            }
            nowMs += readMs;
            elapsedMs += readMs;
            clockMs += rate * readMs;
        }
    }
};

// A sound card's clock, a few thousand ppm off the wall clock either way, paused or not, and
// with the wall clock wrapping around: real time throughout an hour.
TEST(OutputPace, AClockThatKeepsToTheWallClockPlaysInRealTime) {
    const struct {
        const char* name;
        double rate;
        unsigned startMs;
    } cases[] = {{"exact", 1.0, 5000},
                 {"2000 ppm fast", 1.002, 5000},
                 {"2000 ppm slow", 0.998, 5000},
                 {"10000 ppm fast", 1.01, 5000},
                 {"wall clock wraps", 1.002, 0xFFFFFFFFu - 1800000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Output out(c.startMs);
        out.Play(c.rate, 1800);
        out.Play(0, 60); // paused: its clock stands still
        out.Play(c.rate, 1800);
        EXPECT_EQ(out.firstFastMs, -1);
        EXPECT_TRUE(out.pace.RealTime());
    }
}

// A consumer faster than real time is caught once its clock is a second ahead of the wall
// clock, at any speed, and stays caught for as long as it runs ahead.
TEST(OutputPace, AClockAheadOfTheWallClockIsFasterThanRealTime) {
    const struct {
        double rate;
        long long caughtByMs;
    } cases[] = {{250, readMs}, {10, 200}, {2, 1100}, {1.5, 2100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " times real time");
        Output out;
        out.Play(c.rate, 60);
        EXPECT_GE(out.firstFastMs, 0);
        EXPECT_LE(out.firstFastMs, c.caughtByMs);
        EXPECT_FALSE(out.pace.RealTime());
        EXPECT_GE(out.lastFastMs, out.elapsedMs - 2 * OutputPace::windowMs) << "caught all along";
    }
}

// A consumer that was faster counts as real time again only after a whole window of keeping to
// the wall clock; one that becomes faster is caught again. A Restart judges afresh.
TEST(OutputPace, ItTakesAWholeWindowToCountAsRealTimeAgain) {
    Output out;
    out.Play(250, 5);
    ASSERT_FALSE(out.pace.RealTime());
    out.Play(1, OutputPace::windowMs / 1000.0 - 1);
    EXPECT_FALSE(out.pace.RealTime()) << "not within the window";
    out.Play(1, 2);
    EXPECT_TRUE(out.pace.RealTime()) << "after a whole window";
    const long long backAt = out.elapsedMs;
    out.Play(3, 5);
    EXPECT_GT(out.lastFastMs, backAt) << "a faster stretch is caught again";

    out.pace.Restart();
    EXPECT_TRUE(out.pace.RealTime()) << "taken to play in real time until its clock runs ahead";
    EXPECT_TRUE(out.pace.Read(out.nowMs, 0)) << "a clock started over is no clock running ahead";
}

} // namespace
