// The packet queue of the output pin: limit and drop-newest, the refill to half the limit,
// the stopped flag, the counters and who frees the packets.
#include "FilterProbe.h"
#include "CountedPacket.h"

#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class Queue : public ::testing::Test {
protected:
    void SetUp() override {
        filter = FilterProbe::Create();
        ASSERT_NE(filter->Pin(), nullptr);
        pin = filter->Pin();
    }
    void PushTags(int first, int count) {
        for (int i = first; i < first + count; ++i)
            ASSERT_EQ(pin->PushPacket(Tagged(static_cast<BYTE>(i))), S_OK);
    }
    std::vector<int> TakeAllTags() {
        std::vector<int> tags;
        while (pin->GetBufferedCount() > 0) {
            Packet* p = nullptr;
            if (pin->TakePacket(&p) != S_OK)
                break;
            tags.push_back(TagOf(p));
            delete p;
        }
        return tags;
    }

    ComPtr<FilterProbe> filter;
    DatagramOutputPin* pin = nullptr;
};

// A TakePacket on another thread, whose end can be waited for with a bound.
class PendingTake {
public:
    PendingTake(DatagramOutputPin* pin)
        : thread([this, pin] {
              result = pin->TakePacket(&packet);
              done = true;
          }) {}
    ~PendingTake() {
        thread.join();
        delete packet;
    }
    bool WaitDone(int ms) {
        return test::WaitFor([this] { return done.load(); }, ms);
    }

    std::atomic<bool> done{false};
    HRESULT result = E_UNEXPECTED;
    Packet* packet = nullptr;

private:
    std::thread thread;
};

TEST_F(Queue, StartsStoppedWithLimit64AndNothingCounted) {
    EXPECT_TRUE(pin->IsQueueStopped());
    EXPECT_EQ(pin->GetLimit(), 64);
    EXPECT_EQ(pin->GetDroppedCount(), 0);
    EXPECT_EQ(pin->GetBufferedCount(), 0);
    EXPECT_EQ(pin->PushPacket(nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(pin->GetBufferedCount(), 0);
    EXPECT_EQ(pin->GetDroppedCount(), 0);
}

TEST_F(Queue, LimitFollowsSixSecondsOfTheBitRate) {
    const struct {
        DWORD avgBytesPerSec;
        int limit;
    } cases[] = {{16000, 93}, {40000, 234}, {1000, 5}, {0, 0}, {341, 1}};
    for (const auto& c : cases) {
        pin->SetLimitFromFormat(c.avgBytesPerSec);
        EXPECT_EQ(pin->GetLimit(), c.limit) << c.avgBytesPerSec;
    }
}

TEST_F(Queue, FullQueueDropsTheNewestQueuedPacket) {
    pin->SetLimitFromFormat(16000);
    PushTags(0, 93);
    EXPECT_EQ(pin->GetDroppedCount(), 0);
    PushTags(200, 1);
    EXPECT_EQ(pin->GetBufferedCount(), 93);
    EXPECT_EQ(pin->GetDroppedCount(), 1);
    PushTags(201, 1);
    EXPECT_EQ(pin->GetDroppedCount(), 2);
    const std::vector<int> tags = TakeAllTags();
    ASSERT_EQ(tags.size(), 93u);
    EXPECT_EQ(tags[0], 0);
    EXPECT_EQ(tags[91], 91); // 92 gave way to 200, and 200 to 201
    EXPECT_EQ(tags[92], 201);
}

TEST_F(Queue, LimitZeroKeepsOnlyTheNewestAndCountsEveryPush) {
    pin->SetLimitFromFormat(0);
    const int before = CountedPacket::alive;
    PushTags(1, 3);
    EXPECT_EQ(pin->GetBufferedCount(), 1);
    EXPECT_EQ(pin->GetDroppedCount(), 3); // the first push drops with nothing to free
    EXPECT_EQ(CountedPacket::alive, before + 1);
    EXPECT_EQ(TakeAllTags(), std::vector<int>{3});
}

TEST_F(Queue, NonEmptyQueueAnswersAtOnceWhateverTheStoppedFlag) {
    ASSERT_TRUE(pin->IsQueueStopped());
    PushTags(7, 2);
    Packet* p = nullptr;
    EXPECT_EQ(pin->TakePacket(&p), S_OK);
    EXPECT_EQ(TagOf(p), 7);
    delete p;
}

TEST_F(Queue, EmptyStoppedQueueReportsStopped) {
    // Before any Pause or Run, and after a flush.
    for (int round = 0; round < 2; ++round) {
        PendingTake take(pin);
        ASSERT_TRUE(take.WaitDone(1000));
        EXPECT_EQ(take.result, S_FALSE);
        EXPECT_EQ(take.packet, nullptr);
        pin->ResetForRun();
        PushTags(1, 1);
        pin->FlushPackets();
        EXPECT_EQ(pin->GetBufferedCount(), 0);
    }
}

TEST_F(Queue, EmptyQueueWaitsUntilHalfTheLimitHasArrived) {
    pin->SetLimitFromFormat(16000); // limit 93, threshold 46
    pin->ResetForRun();
    PendingTake take(pin);
    Sleep(30); // the take must find the queue empty to wait for the refill
    PushTags(0, 45);
    Sleep(50);
    EXPECT_FALSE(take.done);
    PushTags(45, 1);
    ASSERT_TRUE(take.WaitDone(1000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet), 0);
    EXPECT_EQ(pin->GetBufferedCount(), 45);
}

TEST_F(Queue, WithoutABitRateAnEmptyQueueWaitsForOnePacket) {
    pin->SetLimitFromFormat(0); // threshold 0
    pin->ResetForRun();
    {
        PendingTake take(pin);
        Sleep(30);
        EXPECT_FALSE(take.done); // no phantom packet
        PushTags(9, 1);
        ASSERT_TRUE(take.WaitDone(1000));
        EXPECT_EQ(take.result, S_OK);
        EXPECT_EQ(TagOf(take.packet), 9);
    }
    PendingTake waiting(pin);
    Sleep(10);
    pin->FlushPackets();
    ASSERT_TRUE(waiting.WaitDone(1000));
    EXPECT_EQ(waiting.result, S_FALSE);
}

TEST_F(Queue, FlushDuringTheRefillWaitEndsIt) {
    pin->SetLimitFromFormat(16000);
    pin->ResetForPause();
    PendingTake take(pin);
    Sleep(30);
    PushTags(0, 10);
    Sleep(20);
    ASSERT_FALSE(take.done);
    const int before = CountedPacket::alive;
    pin->FlushPackets();
    ASSERT_TRUE(take.WaitDone(1000));
    EXPECT_EQ(take.result, S_FALSE);
    EXPECT_TRUE(pin->IsQueueStopped());
    EXPECT_EQ(pin->GetBufferedCount(), 0);
    EXPECT_EQ(CountedPacket::alive, before - 10);
}

// The waits below are ordered by the queue's own state, not by sleeps: the take announces its
// wait, and only the push that completes the refill (or a flush) lets it go.
TEST_F(Queue, RefillWaitEndsWithThePushThatReachesTheThreshold) {
    pin->SetLimitFromFormat(16000); // limit 93, threshold 46
    pin->ResetForRun();
    PendingTake take(pin);
    ASSERT_TRUE(test::WaitFor([&] { return pin->IsTakerWaiting(); }, 2000));
    PushTags(0, 45);
    EXPECT_TRUE(pin->IsTakerWaiting());
    EXPECT_FALSE(take.done);
    PushTags(45, 1);
    EXPECT_FALSE(pin->IsTakerWaiting()); // the push itself released the wait
    ASSERT_TRUE(take.WaitDone(2000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet), 0);
    EXPECT_EQ(pin->GetBufferedCount(), 45);
}

TEST_F(Queue, FlushEndsAnAnnouncedRefillWait) {
    const struct {
        DWORD avgBytesPerSec; // 16000: waits for 46 packets; 0: for one
        int queued;
    } cases[] = {{16000, 45}, {16000, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.avgBytesPerSec);
        pin->SetLimitFromFormat(c.avgBytesPerSec);
        pin->ResetForPause();
        PendingTake take(pin);
        ASSERT_TRUE(test::WaitFor([&] { return pin->IsTakerWaiting(); }, 2000));
        PushTags(0, c.queued);
        EXPECT_FALSE(take.done);
        pin->FlushPackets();
        ASSERT_TRUE(take.WaitDone(2000));
        EXPECT_EQ(take.result, S_FALSE);
        EXPECT_EQ(take.packet, nullptr);
        EXPECT_FALSE(pin->IsTakerWaiting());
        EXPECT_EQ(pin->GetBufferedCount(), 0);
    }
}

TEST_F(Queue, ATakeAfterAnInterruptedWaitWaitsAgainForTheWholeRefill) {
    // A flush leaves nothing behind that would let the next wait go early.
    pin->SetLimitFromFormat(16000);
    pin->ResetForRun();
    {
        PendingTake take(pin);
        ASSERT_TRUE(test::WaitFor([&] { return pin->IsTakerWaiting(); }, 2000));
        pin->FlushPackets();
        ASSERT_TRUE(take.WaitDone(2000));
    }
    pin->ResetForRun();
    PendingTake take(pin);
    ASSERT_TRUE(test::WaitFor([&] { return pin->IsTakerWaiting(); }, 2000));
    PushTags(0, 45);
    EXPECT_FALSE(take.done);
    EXPECT_TRUE(pin->IsTakerWaiting());
    PushTags(45, 1);
    ASSERT_TRUE(take.WaitDone(2000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet), 0);
}

TEST_F(Queue, PauseAndRunClearStoppedAndTheDroppedCount) {
    pin->SetLimitFromFormat(1000); // limit 5
    using Reset = void (DatagramOutputPin::*)();
    for (Reset reset : {&DatagramOutputPin::ResetForPause, &DatagramOutputPin::ResetForRun}) {
        pin->FlushPackets();
        PushTags(0, 8);
        EXPECT_EQ(pin->GetDroppedCount(), 3);
        (pin->*reset)();
        EXPECT_EQ(pin->GetDroppedCount(), 0);
        EXPECT_FALSE(pin->IsQueueStopped());
        EXPECT_EQ(pin->GetBufferedCount(), 5); // the resets leave the packets
    }
}

TEST(QueueLifetime, DestroyingThePinFreesEveryQueuedPacket) {
    const int before = CountedPacket::alive;
    {
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        for (int i = 0; i < 50; ++i)
            filter->Pin()->PushPacket(Tagged(static_cast<BYTE>(i)));
        EXPECT_EQ(CountedPacket::alive, before + 50);
    }
    EXPECT_EQ(CountedPacket::alive, before);
}

} // namespace
