// The packet queue between the reception and the pin: limit and drop-newest, the refill to half
// the limit, the stopped state, the counters and who frees the packets.
#include "FilterProbe.h"
#include "CountedPacket.h"

#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::unique_ptr<Packet> TaggedPacket(int tag) {
    return std::unique_ptr<Packet>(Tagged(static_cast<BYTE>(tag)));
}

class Queue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(queue.IsReady()); }
    void PushTags(int first, int count) {
        for (int i = first; i < first + count; ++i)
            ASSERT_EQ(queue.Push(TaggedPacket(i)), S_OK);
    }
    std::vector<int> TakeAllTags() {
        std::vector<int> tags;
        while (queue.BufferedCount() > 0) {
            std::unique_ptr<Packet> p;
            if (queue.Take(&p) != S_OK)
                break;
            tags.push_back(TagOf(p.get()));
        }
        return tags;
    }

    PacketQueue queue;
};

// A Take on another thread, whose end can be waited for with a bound.
class PendingTake {
public:
    PendingTake(PacketQueue& queue)
        : thread([this, &queue] {
              result = queue.Take(&packet);
              done = true;
          }) {}
    ~PendingTake() { thread.join(); }
    bool WaitDone(int ms) {
        return test::WaitFor([this] { return done.load(); }, ms);
    }

    std::atomic<bool> done{false};
    HRESULT result = E_UNEXPECTED;
    std::unique_ptr<Packet> packet;

private:
    std::thread thread;
};

TEST_F(Queue, StartsStoppedWithLimit64AndNothingCounted) {
    EXPECT_TRUE(queue.IsStopped());
    EXPECT_EQ(queue.Limit(), 64);
    EXPECT_EQ(queue.DroppedCount(), 0);
    EXPECT_EQ(queue.BufferedCount(), 0);
    EXPECT_EQ(queue.Push(nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(queue.BufferedCount(), 0);
    EXPECT_EQ(queue.DroppedCount(), 0);
}

TEST_F(Queue, LimitFollowsSixSecondsOfTheBitRate) {
    const struct {
        DWORD avgBytesPerSec;
        int limit;
    } cases[] = {{16000, 93}, {40000, 234}, {1000, 5}, {0, 0}, {341, 1}};
    for (const auto& c : cases) {
        queue.SetLimitFromFormat(c.avgBytesPerSec);
        EXPECT_EQ(queue.Limit(), c.limit) << c.avgBytesPerSec;
    }
}

TEST_F(Queue, FullQueueDropsTheNewestQueuedPacket) {
    queue.SetLimitFromFormat(16000);
    queue.Start();
    PushTags(0, 93);
    EXPECT_EQ(queue.DroppedCount(), 0);
    PushTags(200, 1);
    EXPECT_EQ(queue.BufferedCount(), 93);
    EXPECT_EQ(queue.DroppedCount(), 1);
    PushTags(201, 1);
    EXPECT_EQ(queue.DroppedCount(), 2);
    const std::vector<int> tags = TakeAllTags();
    ASSERT_EQ(tags.size(), 93u);
    EXPECT_EQ(tags[0], 0);
    EXPECT_EQ(tags[91], 91); // 92 gave way to 200, and 200 to 201
    EXPECT_EQ(tags[92], 201);
}

TEST_F(Queue, LimitZeroKeepsOnlyTheNewestAndCountsEveryPush) {
    queue.SetLimitFromFormat(0);
    queue.Start();
    const int before = CountedPacket::alive;
    PushTags(1, 3);
    EXPECT_EQ(queue.BufferedCount(), 1);
    EXPECT_EQ(queue.DroppedCount(), 3); // the first push drops with nothing to free
    EXPECT_EQ(CountedPacket::alive, before + 1);
    EXPECT_EQ(TakeAllTags(), std::vector<int>{3});
}

// What arrives between a stop and the next start would play stale: it is refused and freed.
TEST_F(Queue, AStoppedQueueRefusesPacketsUntilStarted) {
    const int before = CountedPacket::alive;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(queue.IsStopped());
        EXPECT_EQ(queue.Push(TaggedPacket(1)), S_FALSE);
        EXPECT_EQ(queue.BufferedCount(), 0);
        EXPECT_EQ(queue.DroppedCount(), 0);
        EXPECT_EQ(CountedPacket::alive, before);
        queue.Start();
        PushTags(7, 2);
        std::unique_ptr<Packet> p;
        EXPECT_EQ(queue.Take(&p), S_OK);
        EXPECT_EQ(TagOf(p.get()), 7);
        p.reset();
        queue.Stop();
        EXPECT_EQ(CountedPacket::alive, before);
    }
}

TEST_F(Queue, EmptyStoppedQueueReportsStopped) {
    // Before any Pause or Run, and after a flush.
    for (int round = 0; round < 2; ++round) {
        PendingTake take(queue);
        ASSERT_TRUE(take.WaitDone(1000));
        EXPECT_EQ(take.result, S_FALSE);
        EXPECT_EQ(take.packet.get(), nullptr);
        queue.Start();
        PushTags(1, 1);
        queue.Stop();
        EXPECT_EQ(queue.BufferedCount(), 0);
    }
}

TEST_F(Queue, EmptyQueueWaitsUntilHalfTheLimitHasArrived) {
    queue.SetLimitFromFormat(16000); // limit 93, threshold 46
    queue.Start();
    PendingTake take(queue);
    Sleep(30); // the take must find the queue empty to wait for the refill
    PushTags(0, 45);
    Sleep(50);
    EXPECT_FALSE(take.done);
    PushTags(45, 1);
    ASSERT_TRUE(take.WaitDone(1000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet.get()), 0);
    EXPECT_EQ(queue.BufferedCount(), 45);
}

TEST_F(Queue, WithoutABitRateAnEmptyQueueWaitsForOnePacket) {
    queue.SetLimitFromFormat(0); // threshold 0
    queue.Start();
    {
        PendingTake take(queue);
        Sleep(30);
        EXPECT_FALSE(take.done); // no phantom packet
        PushTags(9, 1);
        ASSERT_TRUE(take.WaitDone(1000));
        EXPECT_EQ(take.result, S_OK);
        EXPECT_EQ(TagOf(take.packet.get()), 9);
    }
    PendingTake waiting(queue);
    Sleep(10);
    queue.Stop();
    ASSERT_TRUE(waiting.WaitDone(1000));
    EXPECT_EQ(waiting.result, S_FALSE);
}

TEST_F(Queue, FlushDuringTheRefillWaitEndsIt) {
    queue.SetLimitFromFormat(16000);
    queue.Start();
    PendingTake take(queue);
    Sleep(30);
    PushTags(0, 10);
    Sleep(20);
    ASSERT_FALSE(take.done);
    const int before = CountedPacket::alive;
    queue.Stop();
    ASSERT_TRUE(take.WaitDone(1000));
    EXPECT_EQ(take.result, S_FALSE);
    EXPECT_TRUE(queue.IsStopped());
    EXPECT_EQ(queue.BufferedCount(), 0);
    EXPECT_EQ(CountedPacket::alive, before - 10);
}

// The waits below are ordered by the queue's own state, not by sleeps: the take announces its
// wait, and only the push that completes the refill (or a flush) lets it go.
TEST_F(Queue, RefillWaitEndsWithThePushThatReachesTheThreshold) {
    queue.SetLimitFromFormat(16000); // limit 93, threshold 46
    queue.Start();
    PendingTake take(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    PushTags(0, 45);
    EXPECT_TRUE(queue.IsTakerWaiting());
    EXPECT_FALSE(take.done);
    PushTags(45, 1);
    EXPECT_FALSE(queue.IsTakerWaiting()); // the push itself released the wait
    ASSERT_TRUE(take.WaitDone(2000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet.get()), 0);
    EXPECT_EQ(queue.BufferedCount(), 45);
}

TEST_F(Queue, FlushEndsAnAnnouncedRefillWait) {
    const struct {
        DWORD avgBytesPerSec; // 16000: waits for 46 packets; 0: for one
        int queued;
    } cases[] = {{16000, 45}, {16000, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.avgBytesPerSec);
        queue.SetLimitFromFormat(c.avgBytesPerSec);
        queue.Start();
        PendingTake take(queue);
        ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
        PushTags(0, c.queued);
        EXPECT_FALSE(take.done);
        queue.Stop();
        ASSERT_TRUE(take.WaitDone(2000));
        EXPECT_EQ(take.result, S_FALSE);
        EXPECT_EQ(take.packet.get(), nullptr);
        EXPECT_FALSE(queue.IsTakerWaiting());
        EXPECT_EQ(queue.BufferedCount(), 0);
    }
}

TEST_F(Queue, ATakeAfterAnInterruptedWaitWaitsAgainForTheWholeRefill) {
    // A flush leaves nothing behind that would let the next wait go early.
    queue.SetLimitFromFormat(16000);
    queue.Start();
    {
        PendingTake take(queue);
        ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
        queue.Stop();
        ASSERT_TRUE(take.WaitDone(2000));
    }
    queue.Start();
    PendingTake take(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    PushTags(0, 45);
    EXPECT_FALSE(take.done);
    EXPECT_TRUE(queue.IsTakerWaiting());
    PushTags(45, 1);
    ASSERT_TRUE(take.WaitDone(2000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet.get()), 0);
}

TEST_F(Queue, StartClearsStoppedAndTheDroppedCountAndKeepsThePackets) {
    queue.SetLimitFromFormat(1000); // limit 5
    queue.Start();
    PushTags(0, 8);
    EXPECT_EQ(queue.DroppedCount(), 3);
    queue.Start(); // the next pause or run
    EXPECT_EQ(queue.DroppedCount(), 0);
    EXPECT_FALSE(queue.IsStopped());
    EXPECT_EQ(queue.BufferedCount(), 5);
}

TEST(QueueLifetime, DestroyingThePinFreesEveryQueuedPacket) {
    const int before = CountedPacket::alive;
    {
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        filter->Queue().Start();
        for (int i = 0; i < 50; ++i)
            filter->Queue().Push(TaggedPacket(i));
        EXPECT_EQ(CountedPacket::alive, before + 50);
    }
    EXPECT_EQ(CountedPacket::alive, before);
}

} // namespace
