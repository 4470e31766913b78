// The playout queue's rules on made-up ticks and byte counts: the limit and the refill mark in
// stream time, the latency, the refill a waiting taker needs, the end of a stream after a
// second without a push, and the underruns that make a short mark grow, also across the
// tick's wrap.
#include "PlayoutPolicy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t packetBytes = Contract::sampleSize;
// Ticks to start at: at 0, and just before the 32-bit tick count wraps.
constexpr std::uint32_t bases[] = {0, 0xFFFFFF00u};

// The policy driven as the playout queue drives it, with packets of the largest size.
struct Playout {
    explicit Playout(std::uint32_t base) : now(base) {}

    void Push(int count) {
        for (int i = 0; i < count; ++i) {
            policy.Pushed(now);
            queued += packetBytes;
        }
    }
    // A taker's look at the queue: true when it took the oldest packet.
    bool Take(bool waited) {
        if (queued == 0 || !policy.Take(queued, packetBytes, waited, now))
            return false;
        queued -= packetBytes;
        return true;
    }
    // A taker that finds the queue empty, waits for the refill and takes the first packet.
    void Refill() {
        policy.RanDry(now);
        while (!policy.RefillComplete(queued))
            Push(1);
        ASSERT_TRUE(Take(true));
    }
    // Takes what is queued, each packet stepMs after the one before; with pushEvery, a packet
    // arrives before every pushEvery-th take (a stream coming slower than it plays).
    void TakeAll(std::uint32_t stepMs, int pushEvery = 0) {
        for (int n = 1; queued > 0; ++n) {
            now += stepMs;
            if (pushEvery && n % pushEvery == 0)
                Push(1);
            ASSERT_TRUE(Take(false));
        }
    }

    PlayoutPolicy policy;
    std::uint32_t now;
    std::uint64_t queued = 0;
};

TEST(PlayoutPolicy, BeforeAnyStreamTheLimitIs64PacketsAndTheMarkHalfOfThem) {
    PlayoutPolicy policy;
    policy.SetAverageRate(16000); // a rate measured before any stream counts for nothing
    EXPECT_EQ(policy.LimitBytes(), 64u * packetBytes);
    EXPECT_EQ(policy.MarkBytes(), 32u * packetBytes);
    EXPECT_EQ(policy.MarkMs(), 3000u);
    EXPECT_EQ(policy.LimitMs(), 6000u);
    EXPECT_EQ(policy.BytesPerSec(), 0u);
    EXPECT_EQ(policy.LevelMs(50000), 0u);
    EXPECT_EQ(policy.UnderrunCount(), 0);
}

TEST(PlayoutPolicy, LimitAndMarkAreSixAndThreeSecondsOfTheRate) {
    const struct {
        std::uint32_t nominal;
        std::uint32_t average; // 0: not yet measured
        std::uint64_t limit;
        std::uint64_t mark;
        std::uint32_t levelOf48000; // ms
    } cases[] = {
        {16000, 0, 96000, 48000, 3000},
        {40000, 0, 240000, 120000, 1200},
        {1000, 0, 6000, 3000, 48000},
        // No nominal rate (free format): the unknown rate's limit and mark until measured.
        {0, 0, 64 * packetBytes, 32 * packetBytes, 0},
        {341, 0, 2046, 1022, 140762},       // a mark no whole packet below the limit reaches
        {40000, 16000, 96000, 48000, 3000}, // the running average takes over
        {0, 16000, 96000, 48000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nominal << " then " << c.average);
        PlayoutPolicy policy;
        policy.SetStreamRate(c.nominal);
        policy.SetAverageRate(c.average);
        EXPECT_EQ(policy.BytesPerSec(), c.average ? c.average : c.nominal);
        EXPECT_EQ(policy.LimitBytes(), c.limit);
        EXPECT_EQ(policy.MarkBytes(), c.mark);
        EXPECT_EQ(policy.LevelMs(48000), c.levelOf48000);
        // A new stream starts from its own nominal rate again.
        policy.SetStreamRate(1000);
        EXPECT_EQ(policy.BytesPerSec(), 1000u);
    }
}

TEST(PlayoutPolicy, LatencySetsTheMarkAndTheLimitIsAtLeastTwiceIt) {
    const struct {
        std::uint32_t asked, mark, limit;
    } cases[] = {{0, 200, 6000},      {199, 200, 6000},    {200, 200, 6000},
                 {300, 300, 6000},    {3000, 3000, 6000},  {3001, 3001, 6002},
                 {6000, 6000, 12000}, {6001, 6000, 12000}, {100000, 6000, 12000}};
    PlayoutPolicy policy;
    policy.SetStreamRate(16000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        policy.SetLatency(c.asked);
        EXPECT_EQ(policy.MarkMs(), c.mark);
        EXPECT_EQ(policy.LimitMs(), c.limit);
        EXPECT_EQ(policy.MarkBytes(), 16u * c.mark);
        EXPECT_EQ(policy.LimitBytes(), 16u * c.limit);
    }
}

// A taker that had to wait has the packets once the mark is queued; one that did not (the queue
// held packets when it looked) has them at once.
TEST(PlayoutPolicy, AfterAWaitATakerHasThePacketsOnlyAtTheMark) {
    const struct {
        std::uint32_t rate;
        std::uint64_t queued;
        bool waited;
        bool taken;
    } cases[] = {
        {16000, 47999, true, false},
        {16000, 48000, true, true},
        {16000, 1, false, true},
        // Without a rate (free format before it is measured) the mark is the unknown rate's.
        {0, 32 * packetBytes - 1, true, false},
        {0, 32 * packetBytes, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << ": " << c.queued << " queued");
        PlayoutPolicy policy;
        policy.SetStreamRate(c.rate);
        policy.Pushed(500);
        EXPECT_EQ(policy.RefillComplete(c.queued), c.queued >= policy.MarkBytes());
        EXPECT_EQ(policy.Take(c.queued, 1, c.waited, 600), c.taken);
    }
}

// After a second without a push the stream has ended: a waiting taker has what is queued, and
// it is told to look again when that second is over.
TEST(PlayoutPolicy, ASecondWithoutAPushEndsTheRefillWait) {
    for (std::uint32_t base : bases) {
        SCOPED_TRACE(base);
        PlayoutPolicy policy;
        policy.SetStreamRate(16000);
        policy.Pushed(base);
        const std::uint64_t queued = 10 * packetBytes;     // far below the mark of 47 packets
        EXPECT_EQ(policy.WaitMs(true, base + 400), 1000u); // nothing queued: the longest wait
        EXPECT_EQ(policy.WaitMs(false, base + 400), 600u);
        EXPECT_EQ(policy.WaitMs(false, base + 999), 1u);
        EXPECT_FALSE(policy.Take(queued, packetBytes, true, base + 999));
        EXPECT_EQ(policy.WaitMs(false, base + 1000), 1u);
        EXPECT_TRUE(policy.Take(queued, packetBytes, true, base + 1000));
    }
}

// A live stream's pushes, even most of a second apart, keep the refill wait going.
TEST(PlayoutPolicy, PushesLessThanASecondApartKeepTheRefillWait) {
    for (std::uint32_t base : bases) {
        for (std::uint32_t gap : {200u, 999u}) {
            SCOPED_TRACE(testing::Message() << base << ", every " << gap << " ms");
            Playout playout(base);
            playout.policy.SetStreamRate(16000);
            for (int i = 0; i < 10; ++i) {
                playout.Push(1);
                playout.now += gap;
                EXPECT_FALSE(playout.Take(true)) << i;
            }
        }
    }
}

// Each time the queue runs dry while the stream goes on and its taker plays it in real time, a
// short mark grows by half, up to the limit; a stop gives the mark back its configured value.
// A taker that drains the queue at once (an output filling its own buffer) makes no underrun,
// and a mark of the default or longer does not grow.
TEST(PlayoutPolicy, UnderrunsOfARealTimeTakerRaiseAShortMarkByHalfUntilStopped) {
    const struct {
        std::uint32_t latency;
        bool paced;                       // the taker takes each packet in its stream time
        std::vector<std::uint32_t> marks; // in use at each refill wait
    } cases[] = {
        {200, true, {200, 300, 450, 675}},
        {200, false, {200, 200, 200}},
        {2900, true, {2900, 4350, 6000, 6000}},
        {3000, true, {3000, 3000, 3000}},
    };
    // 16 ms of stream per packet.
    const std::uint32_t rate = 64000;
    const std::uint32_t packetMs = packetBytes * 1000 / rate;
    for (std::uint32_t base : bases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << base << ", " << c.latency << (c.paced ? " paced" : " at once"));
            Playout playout(base);
            playout.policy.SetStreamRate(rate);
            playout.policy.SetLatency(c.latency);
            playout.policy.Start();
            for (size_t round = 0; round < c.marks.size(); ++round) {
                playout.policy.RanDry(playout.now);
                EXPECT_EQ(playout.policy.MarkMs(), c.marks[round]) << round;
                EXPECT_EQ(playout.policy.UnderrunCount(), c.paced ? static_cast<int>(round) : 0);
                playout.Refill();
                // The stream goes on at half its rate until the queue has run dry.
                playout.TakeAll(c.paced ? packetMs : 0, 2);
                playout.now += c.paced ? packetMs : 0;
            }
            playout.policy.Stop();
            EXPECT_EQ(playout.policy.MarkMs(), c.latency);
            playout.policy.Start();
            EXPECT_EQ(playout.policy.UnderrunCount(), 0);
        }
    }
}

// What was queued before the first refill (the datagrams that revealed the stream, delivered
// at once) runs dry by design: however the taker takes it, that is no underrun, and a short
// mark stays as asked.
TEST(PlayoutPolicy, RunningDryBeforeTheFirstRefillIsNoUnderrun) {
    for (std::uint32_t base : bases) {
        SCOPED_TRACE(base);
        Playout playout(base);
        playout.policy.SetStreamRate(64000);
        playout.policy.SetLatency(200);
        playout.policy.Start();
        playout.Push(2);
        playout.TakeAll(16);
        playout.now += 16;
        playout.policy.RanDry(playout.now);
        EXPECT_EQ(playout.policy.UnderrunCount(), 0);
        EXPECT_EQ(playout.policy.MarkMs(), 200u);
    }
}

// Running dry is an underrun only while the stream goes on (a push less than a second ago) and
// the taker took no more than the stream time that passed, a tenth and 100 ms besides.
TEST(PlayoutPolicy, AnUnderrunNeedsALiveStreamAndATakerAtTheStreamsPace) {
    const struct {
        const char* name;
        std::uint32_t elapsed;  // from the refill to running dry
        std::uint32_t lastPush; // before running dry
        int underruns;
    } cases[] = {
        // 101 packets at 64000 bytes/s are 1616 ms of stream: 1379 + 137 + 100.
        {"at the stream's pace", 1379, 1, 1},
        {"a millisecond faster", 1378, 1, 0},
        {"a push 999 ms before", 1379, 999, 1},
        {"the stream has ended", 1379, 1000, 0},
    };
    for (std::uint32_t base : bases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << base << ", " << c.name);
            Playout playout(base);
            playout.policy.SetStreamRate(64000);
            playout.policy.SetLatency(200);
            playout.policy.Start();
            playout.Push(100);
            ASSERT_TRUE(playout.Take(true));
            playout.TakeAll(0);
            const std::uint32_t refilled = playout.now;
            playout.now = refilled + c.elapsed - c.lastPush;
            playout.Push(1);
            ASSERT_TRUE(playout.Take(false));
            playout.now = refilled + c.elapsed;
            playout.policy.RanDry(playout.now);
            EXPECT_EQ(playout.policy.UnderrunCount(), c.underruns);
            EXPECT_EQ(playout.policy.MarkMs(), c.underruns ? 300u : 200u);
        }
    }
}

} // namespace
