// The watchdog on made-up tick counts: re-joins after the silence and every period while it
// lasts, never while datagrams come, never when off, and the same across the tick's wrap.
#include "RejoinWatchdog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One step of a run: at tick `at` a datagram comes (datagram) or the worker asks.
struct Step {
    std::uint32_t at;
    bool datagram;
    bool rejoinDue;   // what TakeRejoin answers (asked after any datagram)
    long untilRejoin; // MillisecondsUntilRejoin after the step
    int secondsSince; // SecondsSinceDatagram after the step
};

void RunSteps(std::uint32_t base, int seconds, const std::vector<Step>& steps) {
    RejoinWatchdog watch;
    watch.Start(base, seconds);
    int rejoins = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.at << " base " << base);
        const std::uint32_t now = base + s.at;
        if (s.datagram)
            watch.OnDatagram(now);
        EXPECT_EQ(s.rejoinDue, watch.TakeRejoin(now));
        rejoins += s.rejoinDue ? 1 : 0;
        EXPECT_EQ(s.untilRejoin, watch.MillisecondsUntilRejoin(now));
        EXPECT_EQ(s.secondsSince, watch.SecondsSinceDatagram(now));
        EXPECT_EQ(rejoins, watch.Rejoins());
    }
}

TEST(RejoinWatchdog, RejoinsAfterTheSilenceAndEveryPeriodWhileItLasts) {
    const std::vector<Step> steps = {
        {0, false, false, 10000, -1},    // nothing yet
        {9999, false, false, 1, -1},     // not quite
        {10000, false, true, 10000, -1}, // silent since the start: re-join
        {15000, true, false, 10000, 0},  // the stream comes
        {24999, false, false, 1, 9},     // 9.999 s of silence
        {25000, false, true, 10000, 10}, // re-join
        {34000, false, false, 1000, 19},
        {35000, false, true, 10000, 20}, // and again while the silence lasts
        {36500, true, false, 10000, 0},  // back: the period starts at the datagram
        {40000, true, false, 10000, 0},
        {49999, false, false, 1, 9},
    };
    // The same run wherever the tick counter stands, its 32-bit wrap included.
    for (std::uint32_t base : {0u, 123456u, 0xffffffffu - 20000u, 0xffffffffu}) {
        RunSteps(base, 10, steps);
    }
}

TEST(RejoinWatchdog, OffNeverRejoins) {
    RunSteps(1000, 0,
             {{0, false, false, -1, -1},
              {100000, false, false, -1, -1},
              {200000, true, false, -1, 0},
              {900000, false, false, -1, 700}});
}

TEST(RejoinWatchdog, AStartBeginsAgain) {
    RejoinWatchdog watch;
    watch.Start(0, 2);
    watch.OnDatagram(500);
    EXPECT_TRUE(watch.TakeRejoin(2500));
    EXPECT_EQ(1, watch.Rejoins());
    watch.Start(3000, 5);
    EXPECT_EQ(0, watch.Rejoins());
    EXPECT_EQ(-1, watch.SecondsSinceDatagram(3000));
    EXPECT_FALSE(watch.TakeRejoin(7999));
    EXPECT_TRUE(watch.TakeRejoin(8000));
}

} // namespace
