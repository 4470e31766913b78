// The packet queue between the reception and the pin: its limit and refill mark in stream time,
// drop-newest, the refill, the end of a stream, the latency and its growth after underruns, the
// stopped state, the counters and who frees the packets.
#include "FilterProbe.h"
#include "CountedPacket.h"

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Packets of the largest size: at 16000 bytes/s the 6 s limit holds 93 of them and the 3 s mark
// needs 47.
std::unique_ptr<Packet> TaggedPacket(int tag) {
    return std::unique_ptr<Packet>(Tagged(static_cast<BYTE>(tag), Packet::MaxBytes));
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

TEST_F(Queue, StartsStoppedWith64PacketsOfLimitAndNothingCounted) {
    EXPECT_TRUE(queue.IsStopped());
    EXPECT_EQ(queue.LimitBytes(), 64u * Packet::MaxBytes);
    EXPECT_EQ(queue.MarkMs(), 3000u);
    EXPECT_EQ(queue.LimitMs(), 6000u);
    EXPECT_EQ(queue.DroppedCount(), 0);
    EXPECT_EQ(queue.BufferedCount(), 0);
    EXPECT_EQ(queue.Push(nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(queue.BufferedCount(), 0);
    EXPECT_EQ(queue.DroppedCount(), 0);
}

TEST_F(Queue, LimitAndMarkAreSixAndThreeSecondsOfTheNominalRate) {
    const struct {
        DWORD avgBytesPerSec;
        std::uint64_t limit;
        std::uint64_t mark;
    } cases[] = {{16000, 96000, 48000},
                 {40000, 240000, 120000},
                 {1000, 6000, 3000},
                 {0, 0, 1},
                 {341, 2046, 1022}}; // a mark no whole packet below the limit reaches
    for (const auto& c : cases) {
        queue.SetStreamRate(c.avgBytesPerSec);
        EXPECT_EQ(queue.LimitBytes(), c.limit) << c.avgBytesPerSec;
        EXPECT_EQ(queue.MarkBytes(), c.mark) << c.avgBytesPerSec;
    }
}

TEST_F(Queue, FullQueueDropsTheNewestQueuedPacket) {
    queue.SetStreamRate(16000);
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
    queue.SetStreamRate(0);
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
    queue.SetStreamRate(16000); // 93 packets at most, 47 for the mark
    queue.Start();
    PendingTake take(queue);
    Sleep(30); // the take must find the queue empty to wait for the refill
    PushTags(0, 46);
    Sleep(50);
    EXPECT_FALSE(take.done);
    PushTags(46, 1);
    ASSERT_TRUE(take.WaitDone(1000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet.get()), 0);
    EXPECT_EQ(queue.BufferedCount(), 46);
}

TEST_F(Queue, WithoutABitRateAnEmptyQueueWaitsForOnePacket) {
    queue.SetStreamRate(0); // limit 0, mark one byte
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
    queue.SetStreamRate(16000);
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
    queue.SetStreamRate(16000); // 93 packets at most, 47 for the mark
    queue.Start();
    PendingTake take(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    PushTags(0, 46);
    EXPECT_TRUE(queue.IsTakerWaiting());
    EXPECT_FALSE(take.done);
    PushTags(46, 1);
    EXPECT_FALSE(queue.IsTakerWaiting()); // the push itself released the wait
    ASSERT_TRUE(take.WaitDone(2000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet.get()), 0);
    EXPECT_EQ(queue.BufferedCount(), 46);
}

TEST_F(Queue, FlushEndsAnAnnouncedRefillWait) {
    const struct {
        DWORD avgBytesPerSec; // 16000: waits for 47 packets; 0: for one
        int queued;
    } cases[] = {{16000, 46}, {16000, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.avgBytesPerSec);
        queue.SetStreamRate(c.avgBytesPerSec);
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
    queue.SetStreamRate(16000);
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
    PushTags(0, 46);
    EXPECT_FALSE(take.done);
    EXPECT_TRUE(queue.IsTakerWaiting());
    PushTags(46, 1);
    ASSERT_TRUE(take.WaitDone(2000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet.get()), 0);
}

TEST_F(Queue, StartClearsStoppedAndTheDroppedCountAndKeepsThePackets) {
    queue.SetStreamRate(1000); // limit 5 packets
    queue.Start();
    PushTags(0, 8);
    EXPECT_EQ(queue.DroppedCount(), 3);
    queue.Start(); // the next pause or run
    EXPECT_EQ(queue.DroppedCount(), 0);
    EXPECT_FALSE(queue.IsStopped());
    EXPECT_EQ(queue.BufferedCount(), 5);
}

// A Layer III stream of silent frames: rate index and bit-rate pattern as given, and the stream
// time each byte stands for, so the queue's durations can be checked against the stream's own.
struct FrameStream {
    std::vector<uint8_t> bytes;
    double seconds = 0;

    FrameStream(bool mpeg1, int rateIndex, std::vector<int> bitRateIndexes, double wanted) {
        static const int rates[3] = {44100, 48000, 32000};
        static const int kbitsMpeg1[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                           112, 128, 160, 192, 224, 256, 320};
        static const int kbitsMpeg2[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                           64, 80, 96, 112, 128, 144, 160};
        const int rate = rates[rateIndex] / (mpeg1 ? 1 : 2);
        const double frameSeconds = (mpeg1 ? 1152.0 : 576.0) / rate;
        for (size_t i = 0; seconds < wanted; ++i) {
            const int index = bitRateIndexes[i < bitRateIndexes.size()
                                                 ? i
                                                 : 1 + (i - 1) % (bitRateIndexes.size() - 1)];
            const int kbits = mpeg1 ? kbitsMpeg1[index] : kbitsMpeg2[index];
            const int length = (mpeg1 ? 144 : 72) * kbits * 1000 / rate;
            const size_t at = bytes.size();
            bytes.resize(at + length, 0);
            bytes[at] = 0xFF;
            bytes[at + 1] = mpeg1 ? 0xFB : 0xF3;
            bytes[at + 2] = static_cast<uint8_t>(index << 4 | rateIndex << 2);
            bytes[at + 3] = 0xC0;
            seconds += frameSeconds;
        }
    }
    double MsOf(std::uint64_t count) const { return count * 1000.0 * seconds / bytes.size(); }
};

// The stream cut into datagrams of datagramSize bytes, each cut into packets as the reception
// cuts them.
std::vector<std::unique_ptr<Packet>> Packets(const std::vector<uint8_t>& stream,
                                             size_t datagramSize) {
    std::vector<std::unique_ptr<Packet>> packets;
    for (size_t at = 0; at < stream.size(); at += datagramSize) {
        const size_t end = std::min(stream.size(), at + datagramSize);
        for (size_t p = at; p < end; p += Packet::MaxBytes) {
            const int length = static_cast<int>(std::min<size_t>(Packet::MaxBytes, end - p));
            packets.push_back(Packet::Copy(stream.data() + p, length));
        }
    }
    return packets;
}

// Whatever the datagrams' size, rate and bit-rate pattern, a full queue holds six seconds of
// the stream and an emptied one waits for three. A VBR stream's first frame (320 kbit/s here)
// sets the nominal rate only until the running average takes over.
TEST(QueueInStreamTime, LimitAndMarkAreTheSameStreamTimeForEveryShapeOfStream) {
    const struct {
        const char* name;
        bool mpeg1;
        int rateIndex;
        std::vector<int> bitRates; // the first, then the rest repeating
        DWORD nominal;             // the first frame's bytes per second
    } streams[] = {
        {"CBR 128k 44.1 kHz", true, 0, {9, 9}, 16000},
        {"CBR 320k 48 kHz", true, 1, {14, 14}, 40000},
        {"CBR 32k 24 kHz", false, 1, {4, 4}, 4000},
        {"VBR 44.1 kHz from 320k", true, 0, {14, 7, 10, 9, 8, 11, 7}, 40000},
        {"VBR 22.05 kHz from 160k", false, 0, {14, 8, 9, 10, 6}, 20000},
    };
    const size_t sizes[] = {100, 417, 1024, 1500, 8000, 65507};
    for (const auto& st : streams) {
        const FrameStream stream(st.mpeg1, st.rateIndex, st.bitRates, 9.0);
        for (size_t size : sizes) {
            SCOPED_TRACE(std::string(st.name) + ", datagrams of " + std::to_string(size));
            std::vector<std::unique_ptr<Packet>> packets = Packets(stream.bytes, size);
            // One packet's time, and a frame's, is the granularity of both.
            const double slackMs = stream.MsOf(Packet::MaxBytes) + 60;

            // The mark: a taker of the empty queue is let go by the push that reaches it.
            PacketQueue queue;
            ASSERT_TRUE(queue.IsReady());
            queue.SetStreamRate(st.nominal);
            queue.Start();
            std::uint64_t pushed = 0;
            size_t next = 0;
            {
                PendingTake take(queue);
                ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
                while (next < packets.size() && queue.IsTakerWaiting()) {
                    pushed += packets[next]->GetByteCount();
                    ASSERT_EQ(queue.Push(std::move(packets[next++])), S_OK);
                }
                ASSERT_TRUE(take.WaitDone(2000));
                EXPECT_NEAR(stream.MsOf(pushed), 3000, slackMs);
                pushed -= take.packet->GetByteCount();
            }
            // The limit: what the queue holds when it first has to drop.
            while (next < packets.size() && queue.DroppedCount() == 0) {
                pushed += packets[next]->GetByteCount();
                ASSERT_EQ(queue.Push(std::move(packets[next++])), S_OK);
            }
            ASSERT_GT(queue.DroppedCount(), 0);
            std::uint64_t held = 0;
            while (queue.BufferedCount() > 0) {
                std::unique_ptr<Packet> p;
                ASSERT_EQ(queue.Take(&p), S_OK);
                held += p->GetByteCount();
            }
            EXPECT_NEAR(stream.MsOf(held), 6000, slackMs);
            EXPECT_NEAR(queue.AverageBytesPerSec(), stream.bytes.size() / stream.seconds,
                        stream.bytes.size() / stream.seconds * 0.02);
        }
    }
}

// A taker waiting for the refill takes what is queued once no push has come for a second: the
// tail of a stream that ended plays, in order, and the emptied queue waits for a whole refill.
TEST_F(Queue, AfterASecondWithoutAPushAWaitingTakerTakesWhatIsQueued) {
    queue.SetStreamRate(16000);
    queue.Start();
    {
        PendingTake take(queue);
        ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
        PushTags(0, 10); // far below the mark of 47
        ASSERT_TRUE(take.WaitDone(5000));
        EXPECT_EQ(take.result, S_OK);
        EXPECT_EQ(TagOf(take.packet.get()), 0);
    }
    std::vector<int> expected;
    for (int i = 1; i < 10; ++i)
        expected.push_back(i);
    EXPECT_EQ(TakeAllTags(), expected);
    EXPECT_EQ(queue.UnderrunCount(), 0); // an end, no underrun

    PendingTake again(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    PushTags(20, 46);
    EXPECT_TRUE(queue.IsTakerWaiting());
    PushTags(66, 1);
    ASSERT_TRUE(again.WaitDone(2000));
    EXPECT_EQ(TagOf(again.packet.get()), 20);
}

// A live stream's pushes, even a few hundred milliseconds apart, keep the refill wait going.
TEST_F(Queue, PushesLessThanASecondApartKeepTheRefillWait) {
    queue.SetStreamRate(16000);
    queue.Start();
    PendingTake take(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    for (int i = 0; i < 10; ++i) {
        PushTags(i, 1);
        Sleep(200);
        EXPECT_FALSE(take.done) << i;
    }
    queue.Stop();
    ASSERT_TRUE(take.WaitDone(2000));
    EXPECT_EQ(take.result, S_FALSE);
}

TEST_F(Queue, LatencySetsTheMarkAndTheLimitIsAtLeastTwiceIt) {
    const struct {
        DWORD asked, mark, limit;
    } cases[] = {{0, 200, 6000},      {199, 200, 6000},    {200, 200, 6000},
                 {300, 300, 6000},    {3000, 3000, 6000},  {3001, 3001, 6002},
                 {6000, 6000, 12000}, {6001, 6000, 12000}, {100000, 6000, 12000}};
    queue.SetStreamRate(16000);
    for (const auto& c : cases) {
        queue.SetLatency(c.asked);
        EXPECT_EQ(queue.MarkMs(), c.mark) << c.asked;
        EXPECT_EQ(queue.LimitMs(), c.limit) << c.asked;
        EXPECT_EQ(queue.MarkBytes(), 16u * c.mark) << c.asked;
        EXPECT_EQ(queue.LimitBytes(), 16u * c.limit) << c.asked;
    }
}

// Each time the queue runs dry while the stream goes on and its taker plays it in real time, a
// short mark grows by half; a stop gives the mark back its configured value. A taker that
// drains the queue at once (an output filling its own buffer) makes no underrun.
TEST_F(Queue, UnderrunsOfARealTimeTakerRaiseAShortMarkByHalfUntilStopped) {
    const struct {
        bool paced;               // the taker takes each packet in its stream time
        std::vector<DWORD> marks; // in use at each refill wait
    } cases[] = {
        {true, {200, 300, 450, 675}},
        {false, {200, 200, 200}},
    };
    // 16 ms of stream per packet.
    const DWORD rate = 64000;
    const DWORD packetMs = Packet::MaxBytes * 1000 / rate;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paced ? "paced" : "at once");
        queue.SetStreamRate(rate);
        queue.SetLatency(200);
        queue.Start();
        int tag = 0;
        for (size_t round = 0; round < c.marks.size(); ++round) {
            {
                PendingTake take(queue);
                ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
                EXPECT_EQ(queue.MarkMs(), c.marks[round]) << round;
                EXPECT_EQ(queue.UnderrunCount(), c.paced ? static_cast<int>(round) : 0);
                for (int n = 0; n < 200 && queue.IsTakerWaiting(); ++n)
                    PushTags(tag++ & 0x7F, 1);
                ASSERT_TRUE(take.WaitDone(2000));
            }
            while (queue.BufferedCount() > 0) {
                if (c.paced)
                    Sleep(packetMs);
                std::unique_ptr<Packet> p;
                ASSERT_EQ(queue.Take(&p), S_OK);
            }
            if (c.paced)
                Sleep(packetMs);
        }
        queue.Stop();
        EXPECT_EQ(queue.MarkMs(), 200u);
    }
}

// What was queued before the first refill (the datagrams that revealed the stream, delivered
// at once) runs dry by design: however the taker takes it, that is no underrun, and a short
// mark stays as asked.
TEST_F(Queue, RunningDryBeforeTheFirstRefillIsNoUnderrun) {
    const DWORD rate = 64000;
    const DWORD packetMs = Packet::MaxBytes * 1000 / rate;
    queue.SetStreamRate(rate);
    queue.SetLatency(200);
    queue.Start();
    PushTags(0, 2);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Packet> p;
        ASSERT_EQ(queue.Take(&p), S_OK);
        Sleep(packetMs);
    }
    PendingTake take(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    EXPECT_EQ(queue.UnderrunCount(), 0);
    EXPECT_EQ(queue.MarkMs(), 200u);
    queue.Stop();
    ASSERT_TRUE(take.WaitDone(2000));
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
