// A live source's stamps on made-up stream times: a delivery's first sample from its arrival
// plus the delay kept, the samples after it one after another, a new stretch only when the
// stream must start later than the stamps already given, the delay measured while the graph
// runs and kept across a refill, and the floor ahead of the delivery's time.
#include "PlayoutStamps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t ms = 10000;
constexpr std::int64_t offset = 1250 * ms;
constexpr std::int64_t duration = 64 * ms;

// One sample: how it is taken, and the start (ms) and discontinuity it must get.
struct Step {
    bool begins;
    bool running;
    std::int64_t arrivalMs;
    std::int64_t nowMs;
    std::int64_t startMs;
    bool discontinuity;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

const Scenario Scenarios[] = {
    // Before the graph runs its start is 0: the first sample, queued 100 ms, is due a delay
    // after its arrival; the next ones follow it, whatever their arrival's jitter.
    {"FirstSampleFromArrivalThenOneAfterAnother",
     {{true, false, -100, 0, 1150, true},
      {false, false, -40, 0, 1214, false},
      {false, true, 40, 100, 1278, false},
      {false, true, 90, 200, 1342, false}}},
    // The queue ran dry and refilled with no pause in the stream: the stamps go on.
    {"RefillWithoutAPauseGoesOn",
     {{true, true, 0, 0, 1250, true},
      {false, true, 64, 300, 1314, false},
      {true, true, 128 + 10, 1300, 1378, false}}},
    // The stream paused for two seconds: the stretch after it plays as long after its arrival
    // as the one before.
    {"RefillAfterAPauseStartsANewStretchOnTime",
     {{true, true, 0, 0, 1250, true},
      {false, true, 64, 300, 1314, false},
      {true, true, 2128, 3300, 3378, true},
      {false, true, 2192, 3350, 3442, false}}},
    // The first sample went before the graph ran, as if the run began then; it began 400 ms
    // later, so once it runs the samples are found to play 1550 ms after their arrival. The
    // stretch after a pause keeps that longer delay.
    {"TheDelayKeptIsTheOneMeasured",
     {{true, false, -100, 0, 1150, true},
      {false, true, -436, 10, 1214, false},
      {true, true, 3000, 3100, 3000 + 1650, true}}},
    // A delivery whose arrival lies so far back that its delay has passed starts a lead
    // ahead of its delivery.
    {"ALateDeliveryStartsALeadAhead",
     {{true, true, -3000, 500, 550, true}, {false, true, -2936, 510, 614, false}}},
};

class Stamps : public ::testing::TestWithParam<Scenario> {};

TEST_P(Stamps, FollowTheScenario) {
    PlayoutStamps stamps;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(index++);
        const PlayoutStamps::Stamp stamp = stamps.Next(
            step.begins, step.running, step.arrivalMs * ms, step.nowMs * ms, offset, duration);
        EXPECT_EQ(stamp.start, step.startMs * ms);
        EXPECT_EQ(stamp.stop, stamp.start + duration);
        EXPECT_EQ(stamp.discontinuity, step.discontinuity);
    }
}

INSTANTIATE_TEST_SUITE_P(Playout, Stamps, ::testing::ValuesIn(Scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// A run from stopped starts the stamps again; a sample of unknown length (a free-format stream
// before its rate is known) takes no time, and the next one starts where it did.
TEST(Stamps, ResetStartsAgainAndAnUnknownLengthTakesNoTime) {
    PlayoutStamps stamps;
    stamps.Next(true, true, 0, 0, offset, duration);
    stamps.Next(false, true, 64 * ms, 100 * ms, offset, duration);
    stamps.Reset();
    const PlayoutStamps::Stamp first = stamps.Next(false, false, -10 * ms, 0, offset, 0);
    EXPECT_EQ(first.start, offset - 10 * ms);
    EXPECT_TRUE(first.discontinuity);
    EXPECT_EQ(first.stop, first.start);
    const PlayoutStamps::Stamp second = stamps.Next(false, false, 0, 0, offset, duration);
    EXPECT_EQ(second.start, first.start);
    EXPECT_FALSE(second.discontinuity);
}

} // namespace
