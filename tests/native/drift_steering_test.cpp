// The drift correction over a simulated day: a sender some ppm fast or slow against the output,
// arrivals jittered by up to 50 ms, the queue between them with its 3 s mark and 6 s limit. The
// queue never drops and never refills, and the correction learns the drift.
#include "DriftSteering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct DayResult {
    int drops = 0, refills = 0;
    double worstLevelOffMs = 0; // after the first hour
    double worstPpmOff = 0;     // after the first hour, against the drift
    std::uint64_t added = 0, removed = 0;
    bool twoInARow = false;
    std::uint64_t skipped = 0; // whole blocks left out
    std::uint64_t skippedInFlood = 0;
};

// A flood: from `from` seconds on, for `seconds`, the sender sends `factor` times its rate.
struct Flood {
    double from = 0, seconds = 0, factor = 1;
};

DayResult SimulateDay(double driftPpm, int rate, double hours, Flood flood = {}) {
    const int block = 576;
    const double markMs = 3000, limitMs = 6000;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitterMs(0, 50);
    DriftSteering steering;
    steering.Restart(rate);
    DayResult r;
    double levelMs = markMs, wallSeconds = 0;
    bool lastCorrected = false;
    while (wallSeconds < hours * 3600) {
        // What has arrived lags the sender by the network's jitter.
        const int seen = static_cast<int>(levelMs - jitterMs(random));
        const int step = steering.Block(block, seen, static_cast<int>(markMs));
        const bool skipped = step == DriftSteering::skipBlock;
        if (step != 0 && !skipped && lastCorrected)
            r.twoInARow = true;
        lastCorrected = step != 0 && !skipped;
        // block stream frames played as block + step output frames, on the output's clock; a
        // block left out plays in no time.
        const double wall = skipped ? 0 : static_cast<double>(block + step) / rate;
        wallSeconds += wall;
        const bool flooding =
            wallSeconds >= flood.from && wallSeconds < flood.from + flood.seconds;
        const double sent = (flooding ? flood.factor : 1) * (1 + driftPpm / 1e6);
        levelMs += wall * sent * 1000 - 1000.0 * block / rate;
        if (levelMs > limitMs) {
            ++r.drops;
            levelMs = limitMs;
        }
        if (flood.seconds > 0 && wallSeconds < flood.from + flood.seconds)
            r.skippedInFlood = steering.BlocksSkipped();
        if (flood.seconds > 0 && wallSeconds > flood.from + flood.seconds + 120)
            r.worstLevelOffMs = std::max(r.worstLevelOffMs, std::fabs(levelMs - markMs));
        if (levelMs < 0) {
            ++r.refills;
            levelMs = markMs;
        }
        if (flood.seconds == 0 && wallSeconds > 3600) {
            r.worstLevelOffMs = std::max(r.worstLevelOffMs, std::fabs(levelMs - markMs));
            r.worstPpmOff = std::max(r.worstPpmOff, std::fabs(steering.CorrectionPpm() + driftPpm));
        }
    }
    r.added = steering.FramesAdded();
    r.removed = steering.FramesRemoved();
    r.skipped = steering.BlocksSkipped();
    return r;
}

TEST(DriftSteering, ADayAt500PpmEitherWayNeitherDropsNorRefills) {
    const struct {
        double ppm;
        int rate;
    } cases[] = {{500, 44100}, {-500, 44100}, {500, 48000}, {-500, 24000}, {0, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ppm) + " ppm at " + std::to_string(c.rate));
        const DayResult r = SimulateDay(c.ppm, c.rate, 24);
        EXPECT_EQ(r.drops, 0);
        EXPECT_EQ(r.refills, 0);
        EXPECT_FALSE(r.twoInARow);
        EXPECT_LE(r.worstPpmOff, c.ppm == 0 ? 10 : std::fabs(c.ppm) * 0.1);
        EXPECT_LE(r.worstLevelOffMs, 300);
        // A fast sender is met by frames left out, a slow one by frames added.
        if (c.ppm > 0)
            EXPECT_GT(r.removed, r.added * 10);
        if (c.ppm < 0)
            EXPECT_GT(r.added, r.removed * 10);
        // Clocks that agree leave the stream untouched.
        if (c.ppm == 0)
            EXPECT_EQ(r.added + r.removed, 0u);
        printf("%+.0f ppm at %d Hz: %llu added, %llu removed, level within %.0f ms\n", c.ppm,
               c.rate, static_cast<unsigned long long>(r.added),
               static_cast<unsigned long long>(r.removed), r.worstLevelOffMs);
    }
}

// One frame in minSpacing at most: a drift beyond what that corrects runs the queue out, and
// says so by blocks left out or drops (fast) or by refills (slow) instead of correcting
// audibly.
TEST(DriftSteering, NeverCorrectsMoreThanOneFrameInAThousand) {
    for (double ppm : {3000.0, -3000.0}) {
        const DayResult r = SimulateDay(ppm, 44100, 2);
        EXPECT_FALSE(r.twoInARow);
        const double frames = 2 * 3600.0 * 44100;
        EXPECT_LE(static_cast<double>(r.added + r.removed), frames / DriftSteering::minSpacing + 1);
        EXPECT_GT(ppm > 0 ? r.drops + static_cast<int>(r.skipped) : r.refills, 0);
    }
}

// The level moves by whole packets (1024 bytes: 64 ms at 128 kbit/s), so with clocks that agree
// its average may settle a packet's part away from where it was learnt: that is no drift, and
// the stream plays untouched (a frame left out now and then breaks the sample-exact stream).
TEST(DriftSteering, ALevelAPacketOffWhereItWasLearntIsNoDrift) {
    for (int offMs : {-64, -29, 29, 64}) {
        SCOPED_TRACE(offMs);
        DriftSteering steering;
        steering.Restart(44100);
        const double blockSeconds = 576.0 / 44100;
        int steps = 0;
        for (double t = 0; t < 3600; t += blockSeconds) {
            // A packet's sawtooth around 2960 ms until learnt, around 2960 + offMs after.
            const int sawtooth = static_cast<int>(std::fmod(t * 1000, 64)) - 32;
            const int level = 2960 + sawtooth + (t > 45 ? offMs : 0);
            steps += steering.Block(576, level, 3000) != 0;
        }
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(steering.CorrectionPpm(), 0);
    }
}

// A sender at three times its rate for a minute fills the queue to its limit; afterwards the
// output would go on at the sender's rate with seconds more delay. Whole blocks are left out
// once instead, and two minutes after the flood the level is back at the mark, held there.
TEST(DriftSteering, AfterAFloodTheQueueComesBackToItsMark) {
    for (double ppm : {0.0, 300.0, -300.0}) {
        SCOPED_TRACE(ppm);
        Flood flood;
        flood.from = 600;
        flood.seconds = 60;
        flood.factor = 3;
        const DayResult r = SimulateDay(ppm, 44100, 1, flood);
        EXPECT_GT(r.drops, 0);
        EXPECT_GT(r.skipped, 0u);
        // After the flood, about the three seconds it left above the mark (while it lasts,
        // what is left out would have been dropped).
        EXPECT_LT((r.skipped - r.skippedInFlood) * 576.0 / 44100, 4.0);
        EXPECT_EQ(r.refills, 0);
        EXPECT_FALSE(r.twoInARow);
        EXPECT_LE(r.worstLevelOffMs, 300);
    }
}

// Without a flood no block is ever left out.
TEST(DriftSteering, NoBlockIsLeftOutWithoutAFlood) {
    for (double ppm : {0.0, 500.0, -500.0})
        EXPECT_EQ(SimulateDay(ppm, 44100, 2).skipped, 0u) << ppm;
}

} // namespace
