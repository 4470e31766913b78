// The playout queue between the reception and the pin, with real packets across threads: drop-
// newest, the hand-off of a waiting taker at the refill, the end of a stream, the underruns of
// a real-time taker, the stopped state, the counters, who frees the packets, and its limit and
// mark in the stream time of real frames. Its time is a clock the tests move (starting just
// before the ticks wrap); the rules on ticks alone are PlayoutPolicy's, tested natively.
#include "FilterProbe.h"
#include "CountedPacket.h"

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<std::uint32_t> ticks{0xFFFFF000u};
std::uint32_t TestTicks() {
    return ticks;
}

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
        while (queue.Status().buffered > 0) {
            std::unique_ptr<Packet> p;
            if (queue.Take(&p) != S_OK)
                break;
            tags.push_back(TagOf(p.get()));
        }
        return tags;
    }

    PlayoutQueue queue{TestTicks};
};

// A Take on another thread, whose end can be waited for with a bound. It notes how long the
// queue tells it to wait, and waits at most pollMs of real time before it looks again: the
// test's clock, not the real one, decides when a second has passed.
class PendingTake {
public:
    explicit PendingTake(PlayoutQueue& queue, DWORD pollMs = INFINITE)
        : thread([this, &queue, pollMs] {
              result = queue.Take(&packet, [this, pollMs](CAMEvent& event, DWORD ms) {
                  waitMs = ms;
                  event.Wait(ms < pollMs ? ms : pollMs);
                  return true;
              });
              done = true;
          }) {}
    ~PendingTake() { thread.join(); }
    bool WaitDone(int ms) {
        return test::WaitFor([this] { return done.load(); }, ms);
    }

    std::atomic<bool> done{false};
    std::atomic<DWORD> waitMs{0};
    HRESULT result = E_UNEXPECTED;
    std::unique_ptr<Packet> packet;

private:
    std::thread thread;
};

TEST_F(Queue, StartsStoppedWith64PacketsOfLimitAndNothingCounted) {
    EXPECT_TRUE(queue.Status().stopped);
    EXPECT_EQ(queue.Status().limitBytes, 64u * Packet::MaxBytes);
    EXPECT_EQ(queue.Status().markMs, 3000u);
    EXPECT_EQ(queue.Status().limitMs, 6000u);
    EXPECT_EQ(queue.Status().dropped, 0);
    EXPECT_EQ(queue.Status().buffered, 0);
    EXPECT_EQ(queue.Push(nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(queue.Status().buffered, 0);
    EXPECT_EQ(queue.Status().dropped, 0);
}

TEST_F(Queue, FullQueueDropsTheNewestQueuedPacket) {
    queue.SetStreamRate(16000);
    queue.Start();
    PushTags(0, 93);
    EXPECT_EQ(queue.Status().dropped, 0);
    PushTags(200, 1);
    EXPECT_EQ(queue.Status().buffered, 93);
    EXPECT_EQ(queue.Status().dropped, 1);
    PushTags(201, 1);
    EXPECT_EQ(queue.Status().dropped, 2);
    const std::vector<int> tags = TakeAllTags();
    ASSERT_EQ(tags.size(), 93u);
    EXPECT_EQ(tags[0], 0);
    EXPECT_EQ(tags[91], 91); // 92 gave way to 200, and 200 to 201
    EXPECT_EQ(tags[92], 201);
}

TEST_F(Queue, ALimitBelowAPacketKeepsOnlyTheNewestAndCountsEveryPush) {
    queue.SetStreamRate(1); // a limit of 6 bytes
    queue.Start();
    const int before = CountedPacket::alive;
    PushTags(1, 3);
    EXPECT_EQ(queue.Status().buffered, 1);
    EXPECT_EQ(queue.Status().dropped, 3); // the first push drops with nothing to free
    EXPECT_EQ(CountedPacket::alive, before + 1);
    EXPECT_EQ(TakeAllTags(), std::vector<int>{3});
}

// A stream whose type has no byte rate (free format) is held at the limit of an unknown rate,
// not at a limit of 0, until its frames show their rate.
TEST_F(Queue, WithoutANominalRateTheLimitIsTheUnknownRatesUntilMeasured) {
    queue.SetStreamRate(0);
    queue.Start();
    EXPECT_EQ(queue.Status().limitBytes, 64u * Packet::MaxBytes);
    EXPECT_EQ(queue.Status().markBytes, 32u * Packet::MaxBytes);
    PushTags(0, 64);
    EXPECT_EQ(queue.Status().dropped, 0);
    EXPECT_EQ(queue.Status().buffered, 64);
}

// What arrives between a stop and the next start would play stale: it is refused and freed.
TEST_F(Queue, AStoppedQueueRefusesPacketsUntilStarted) {
    const int before = CountedPacket::alive;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(queue.Status().stopped);
        EXPECT_EQ(queue.Push(TaggedPacket(1)), S_FALSE);
        EXPECT_EQ(queue.Status().buffered, 0);
        EXPECT_EQ(queue.Status().dropped, 0);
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
        EXPECT_EQ(queue.Status().buffered, 0);
    }
}

TEST_F(Queue, EmptyQueueWaitsUntilTheMarkHasArrived) {
    queue.SetStreamRate(16000); // 93 packets at most, 47 for the mark
    queue.Start();
    PendingTake take(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    PushTags(0, 46);
    Sleep(50); // time for a wake-up too early to show
    EXPECT_FALSE(take.done);
    PushTags(46, 1);
    ASSERT_TRUE(take.WaitDone(1000));
    EXPECT_EQ(take.result, S_OK);
    EXPECT_EQ(TagOf(take.packet.get()), 0);
    EXPECT_EQ(queue.Status().buffered, 46);
}

TEST_F(Queue, WithAMarkBelowAPacketAnEmptyQueueWaitsForOnePacket) {
    queue.SetStreamRate(1); // a mark of 3 bytes
    queue.Start();
    {
        PendingTake take(queue);
        ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
        EXPECT_FALSE(take.done); // no phantom packet
        PushTags(9, 1);
        ASSERT_TRUE(take.WaitDone(1000));
        EXPECT_EQ(take.result, S_OK);
        EXPECT_EQ(TagOf(take.packet.get()), 9);
    }
    PendingTake waiting(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    queue.Stop();
    ASSERT_TRUE(waiting.WaitDone(1000));
    EXPECT_EQ(waiting.result, S_FALSE);
}

TEST_F(Queue, FlushDuringTheRefillWaitEndsIt) {
    queue.SetStreamRate(16000);
    queue.Start();
    PendingTake take(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    PushTags(0, 10);
    ASSERT_FALSE(take.done);
    const int before = CountedPacket::alive;
    queue.Stop();
    ASSERT_TRUE(take.WaitDone(1000));
    EXPECT_EQ(take.result, S_FALSE);
    EXPECT_TRUE(queue.Status().stopped);
    EXPECT_EQ(queue.Status().buffered, 0);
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
    EXPECT_EQ(queue.Status().buffered, 46);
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
        EXPECT_EQ(queue.Status().buffered, 0);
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
    EXPECT_EQ(queue.Status().dropped, 3);
    queue.Start(); // the next pause or run
    EXPECT_EQ(queue.Status().dropped, 0);
    EXPECT_FALSE(queue.Status().stopped);
    EXPECT_EQ(queue.Status().buffered, 5);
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
            PlayoutQueue queue{TestTicks};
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
            while (next < packets.size() && queue.Status().dropped == 0) {
                pushed += packets[next]->GetByteCount();
                ASSERT_EQ(queue.Push(std::move(packets[next++])), S_OK);
            }
            ASSERT_GT(queue.Status().dropped, 0);
            std::uint64_t held = 0;
            while (queue.Status().buffered > 0) {
                std::unique_ptr<Packet> p;
                ASSERT_EQ(queue.Take(&p), S_OK);
                held += p->GetByteCount();
            }
            EXPECT_NEAR(stream.MsOf(held), 6000, slackMs);
            EXPECT_NEAR(queue.Status().bytesPerSec, stream.bytes.size() / stream.seconds,
                        stream.bytes.size() / stream.seconds * 0.02);
        }
    }
}

// A taker waiting for the refill looks again when the queue's clock says the stream may have
// ended, and takes what is queued once no push has come for a second: the tail of a stream
// that ended plays, in order, and the emptied queue waits for a whole refill.
TEST_F(Queue, AfterASecondWithoutAPushAWaitingTakerTakesWhatIsQueued) {
    queue.SetStreamRate(16000);
    queue.Start();
    {
        PendingTake take(queue, 5);
        ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
        EXPECT_EQ(take.waitMs, 1000u); // nothing queued: the longest wait
        PushTags(0, 10);               // far below the mark of 47
        ticks += 400;
        ASSERT_TRUE(test::WaitFor([&] { return take.waitMs == 600; }, 2000));
        ticks += 599;
        ASSERT_TRUE(test::WaitFor([&] { return take.waitMs == 1; }, 2000));
        EXPECT_FALSE(take.done);
        ticks += 1;
        ASSERT_TRUE(take.WaitDone(2000));
        EXPECT_EQ(take.result, S_OK);
        EXPECT_EQ(TagOf(take.packet.get()), 0);
    }
    std::vector<int> expected;
    for (int i = 1; i < 10; ++i)
        expected.push_back(i);
    EXPECT_EQ(TakeAllTags(), expected);
    EXPECT_EQ(queue.Status().underruns, 0); // an end, no underrun

    PendingTake again(queue);
    ASSERT_TRUE(test::WaitFor([&] { return queue.IsTakerWaiting(); }, 2000));
    PushTags(20, 46);
    EXPECT_TRUE(queue.IsTakerWaiting());
    PushTags(66, 1);
    ASSERT_TRUE(again.WaitDone(2000));
    EXPECT_EQ(TagOf(again.packet.get()), 20);
}

// Each time the queue runs dry while the stream goes on and its taker plays it in real time, a
// short mark grows by half; a stop gives the mark back its configured value. A taker that
// drains the queue at once (an output filling its own buffer) makes no underrun. The clock
// moves by each packet's stream time as a paced taker takes it.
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
                EXPECT_EQ(queue.Status().markMs, c.marks[round]) << round;
                EXPECT_EQ(queue.Status().underruns, c.paced ? static_cast<int>(round) : 0);
                for (int n = 0; n < 200 && queue.IsTakerWaiting(); ++n)
                    PushTags(tag++ & 0x7F, 1);
                ASSERT_TRUE(take.WaitDone(2000));
            }
            while (queue.Status().buffered > 0) {
                if (c.paced)
                    ticks += packetMs;
                std::unique_ptr<Packet> p;
                ASSERT_EQ(queue.Take(&p), S_OK);
            }
            if (c.paced)
                ticks += packetMs;
        }
        queue.Stop();
        EXPECT_EQ(queue.Status().markMs, 200u);
    }
}

// A worker pushing, a streaming thread taking and a third thread stopping and starting the
// queue all at once, through the real queue: every packet taken is whole and later than the one
// before it (drops and stops only leave gaps), a stop ends a waiting take, and every
// packet is freed by whoever holds it last.
TEST(QueueAcrossThreads, PushTakeAndStopAtOnceLoseNoOrderAndLeakNoPacket) {
    constexpr std::uint32_t pushes = 20000;
    constexpr int stops = 100;
    // A packet of 4 to 1024 bytes that carries its sequence number, then that number's low byte.
    const auto make = [](std::uint32_t seq) {
        BYTE bytes[Packet::MaxBytes];
        const DWORD length = 4 + seq % (Packet::MaxBytes - 3);
        std::memcpy(bytes, &seq, 4);
        std::memset(bytes + 4, static_cast<int>(seq & 0xFF), length - 4);
        return std::unique_ptr<Packet>(new CountedPacket(bytes, length));
    };
    const int before = CountedPacket::alive;
    {
        PlayoutQueue queue{TestTicks};
        ASSERT_TRUE(queue.IsReady());
        queue.SetStreamRate(16000); // 93 packets at most, 47 for the refill
        queue.Start();
        std::atomic<std::uint32_t> pushed{0};
        std::atomic<bool> quit{false};
        std::atomic<int> taken{0};
        std::atomic<int> broken{0}; // packets out of order or not whole
        std::thread worker([&] {
            for (std::uint32_t seq = 0; seq < pushes; ++seq) {
                queue.Push(make(seq));
                pushed = seq + 1;
            }
        });
        std::thread streaming([&] {
            std::int64_t last = -1;
            while (!quit) {
                std::unique_ptr<Packet> p;
                if (queue.Take(&p) != S_OK) {
                    std::this_thread::yield();
                    continue;
                }
                std::uint32_t seq = 0;
                const DWORD length = p->GetByteCount();
                if (length >= 4)
                    std::memcpy(&seq, p->Bytes(), 4);
                bool whole = length >= 4 && static_cast<std::int64_t>(seq) > last &&
                             length == 4 + seq % (Packet::MaxBytes - 3);
                for (DWORD at = 4; whole && at < length; ++at)
                    whole = p->Bytes()[at] == static_cast<BYTE>(seq & 0xFF);
                if (!whole)
                    ++broken;
                last = seq;
                ++taken;
            }
        });
        for (int round = 1; round <= stops; ++round) {
            const bool reached =
                test::WaitFor([&] { return pushed >= pushes / stops * round; }, 20000);
            EXPECT_TRUE(reached) << round;
            if (!reached)
                break;
            queue.Stop();
            queue.Start();
        }
        worker.join();
        // Under load the worker can push everything before the streaming thread first runs,
        // and the stops then empty the queue each time: a last stretch of pushes, until one is
        // taken, makes sure the taker's checks ran at all.
        const int takenBefore = taken;
        for (std::uint32_t seq = pushes; taken == takenBefore && seq < pushes + 20000; ++seq) {
            queue.Push(make(seq));
            Sleep(1);
        }
        quit = true;
        queue.Stop(); // ends the last wait for a refill
        streaming.join();
        EXPECT_EQ(broken, 0);
        EXPECT_GT(taken, 0);
        EXPECT_TRUE(queue.Status().stopped);
        EXPECT_EQ(queue.Status().buffered, 0);
    }
    EXPECT_EQ(CountedPacket::alive, before);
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
