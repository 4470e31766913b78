// The played sender's datagrams put back in order and counted, through the real filter and
// real sockets, and read back through IReceptionOptions::GetReceptionCounts: RTP packets that
// come swapped are queued in sequence order, a duplicate is dropped, a packet that never comes
// is given up once the packets after it have waited their hold; plain datagrams carry nothing to
// count them by, and only RTP has a jitter.
#include "Datagrams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace netspout_test;

const char group[] = "234.1.1.2";

ReceptionCounts CountsOf(FilterProbe* filter) {
    ReceptionCounts counts = {};
    EXPECT_EQ(S_OK, filter->GetReceptionCounts(&counts));
    return counts;
}

// One whole Layer III frame, distinct per tag.
Bytes Frame(uint8_t tag) {
    return Join({Layer3Header, Filler(Layer3FrameLength - Layer3Header.size(), tag)});
}

TEST(ArrivalCounts, RtpPacketsArePutBackInOrderAndCounted) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer(group, port));
    test::UdpSender sender;
    // Sent 1, 2, 4, 3, 3 again, 6: 5 never comes.
    for (uint16_t sequence : {1, 2, 4, 3, 3, 6})
        ASSERT_TRUE(sender.Send(group, port, Rtp(sequence, Frame(uint8_t(sequence)))));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_TRUE(test::WaitFor([&] { return CountsOf(filter.Get()).lost == 1; }, 3000));
    const Bytes queued = DrainUntilQuiet(filter.Get());
    EXPECT_EQ(Join({Frame(1), Frame(2), Frame(3), Frame(4), Frame(6)}), queued);
    const ReceptionCounts counts = CountsOf(filter.Get());
    EXPECT_EQ(1, counts.counted);
    EXPECT_EQ(1, counts.lost);
    EXPECT_EQ(1, counts.reordered);
    EXPECT_EQ(1, counts.duplicates);
    EXPECT_EQ(0, counts.recovered);
    EXPECT_GE(counts.jitterMicroseconds, 0);
}

TEST(ArrivalCounts, PlainDatagramsAreNotCounted) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer(group, port));
    test::UdpSender sender;
    for (uint8_t tag = 1; tag <= 3; ++tag)
        ASSERT_TRUE(sender.Send(group, port, FrameAt(0, 500, tag)));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_TRUE(test::WaitFor([&] { return filter->QueueStatus().buffered > 0; }, 3000));
    const ReceptionCounts counts = CountsOf(filter.Get());
    EXPECT_EQ(0, counts.counted);
    EXPECT_EQ(0, counts.lost);
    EXPECT_EQ(0, counts.reordered);
    EXPECT_EQ(-1, counts.jitterMicroseconds);
}

TEST(ArrivalCounts, NoneWithoutAReception) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    EXPECT_EQ(E_POINTER, filter->GetReceptionCounts(nullptr));
    const ReceptionCounts counts = CountsOf(filter.Get());
    EXPECT_EQ(0, counts.counted);
    EXPECT_EQ(-1, counts.jitterMicroseconds);
}

} // namespace
