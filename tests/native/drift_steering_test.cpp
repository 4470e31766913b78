// The drift correction over a simulated day: a sender some ppm fast or slow against the output,
// arrivals jittered by up to 50 ms, the queue between them with its 3 s mark and 6 s limit. The
// queue never drops and never refills, and the correction learns the drift.
#include "DriftDay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace drift_day;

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
