// One sender through the real filter and real sockets: after detection the datagrams of
// another sender (another socket, or another RTP stream of the same socket) are counted and
// never queued, and once the played sender has been silent for the watchdog's seconds the
// next sender is played.
#include "Datagrams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace netspout_test;

const char group[] = "234.1.1.2";

ReceptionStatus StatusOf(FilterProbe* filter) {
    ReceptionStatus status = {};
    filter->GetReceptionStatus(&status);
    return status;
}

// A filter on its own port with a watchdog of one second (the silence that moves the lock).
ComPtr<FilterProbe> OpenFilter(int port) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions options = {};
    options.watchdogSeconds = 1;
    EXPECT_EQ(S_OK, filter->SetReceptionOptions(&options));
    EXPECT_EQ(S_OK, filter->SetServer(group, port));
    return filter;
}

bool WaitQueued(FilterProbe* filter, size_t packets) {
    return test::WaitFor([&] { return filter->QueueStatus().buffered >= int(packets); }, 3000);
}

TEST(OneSender, AnotherSocketIsForeignUntilThePlayedOneFallsSilent) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = OpenFilter(port);
    test::UdpSender first, second;
    ASSERT_TRUE(first.Send(group, port, FrameAt(0, 500, 1)));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    filter->DrainQueue();
    const std::string played = StatusOf(filter.Get()).sender;
    EXPECT_NE("", played);
    EXPECT_EQ(0, StatusOf(filter.Get()).foreignDatagrams);

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(second.Send(group, port, FrameAt(0, 500, 0x40)));
    ASSERT_TRUE(test::WaitFor([&] { return StatusOf(filter.Get()).foreignDatagrams == 5; }, 3000));
    const std::string other = StatusOf(filter.Get()).foreignSender;
    EXPECT_NE("", other);
    EXPECT_NE(played, other);
    // The played sender's datagram comes after the other's five and is the only one queued.
    const Bytes own = FrameAt(0, 500, 2);
    ASSERT_TRUE(first.Send(group, port, own));
    ASSERT_TRUE(WaitQueued(filter.Get(), 1));
    const auto queued = filter->DrainQueue();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(own, queued[0]);

    // The played sender falls silent for longer than the watchdog's second.
    Sleep(1500);
    const Bytes taken = FrameAt(0, 500, 0x41);
    ASSERT_TRUE(second.Send(group, port, taken));
    ASSERT_TRUE(WaitQueued(filter.Get(), 1));
    const auto after = filter->DrainQueue();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(taken, after[0]);
    EXPECT_EQ(other, std::string(StatusOf(filter.Get()).sender));
    // Now the first one is the other sender.
    ASSERT_TRUE(first.Send(group, port, FrameAt(0, 500, 3)));
    ASSERT_TRUE(test::WaitFor([&] { return StatusOf(filter.Get()).foreignDatagrams == 6; }, 3000));
    EXPECT_EQ(played, std::string(StatusOf(filter.Get()).foreignSender));
    EXPECT_EQ(0, filter->QueueStatus().buffered);
}

Bytes RtpOf(uint32_t ssrc, uint16_t sequence, const Bytes& payload) {
    Bytes packet = Rtp(sequence, payload);
    for (int i = 0; i < 4; ++i)
        packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    return packet;
}

TEST(OneSender, AnotherRtpStreamOfTheSameSocketIsForeign) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = OpenFilter(port);
    test::UdpSender sender;
    // Whole frames: each packet's header is confirmed by the next packet's.
    for (uint16_t s = 1; s <= 3; ++s)
        ASSERT_TRUE(sender.Send(group, port, RtpOf(0x11111111, s, FrameAt(0, 417, uint8_t(s)))));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    // Drained up to the third frame, so that nothing of this stream is left to come.
    const Bytes third = FrameAt(0, 417, 3);
    bool drainedThird = false;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (const Bytes& packet : filter->DrainQueue())
                drainedThird = drainedThird || packet == third;
            return drainedThird;
        },
        3000));
    ASSERT_TRUE(sender.Send(group, port, RtpOf(0x22222222, 4, FrameAt(0, 417, 0x40))));
    ASSERT_TRUE(test::WaitFor([&] { return StatusOf(filter.Get()).foreignDatagrams == 1; }, 3000));
    const Bytes own = FrameAt(0, 417, 9);
    ASSERT_TRUE(sender.Send(group, port, RtpOf(0x11111111, 5, own)));
    ASSERT_TRUE(WaitQueued(filter.Get(), 1));
    const auto queued = filter->DrainQueue();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(own, queued[0]);
    // The other stream comes from the same socket: the address names it as well.
    EXPECT_EQ(std::string(StatusOf(filter.Get()).sender),
              std::string(StatusOf(filter.Get()).foreignSender));
}

} // namespace
