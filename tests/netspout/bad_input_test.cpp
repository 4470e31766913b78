// Hostile input: random bytes full of header-like pairs, every size from 0 to 1500, and long
// runs without a confirmed Layer III header (other layers first, no candidate, random RTP
// packets, transport streams that carry a real stream) ahead of a real stream.
#include "Datagrams.h"
#include "ShapedNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using namespace netspout_test;

Bytes Noise(std::mt19937& random, size_t size) {
    return RandomWithSyncs(random, size);
}

// Every 0xFF is followed by a byte below 0xF0, so the datagram holds no candidate at all.
Bytes NoCandidate(std::mt19937& random, size_t size) {
    Bytes b(size);
    for (auto& x : b)
        x = static_cast<uint8_t>(random());
    for (size_t i = 0; i + 1 < size; ++i) {
        if (b[i] == 0xFF && b[i + 1] >= 0xF0)
            b[i + 1] &= 0x7F;
    }
    return b;
}

// The first candidate is a Layer I, Layer II or reserved-layer header.
Bytes OtherLayerFirst(std::mt19937& random, size_t size) {
    static const uint8_t others[] = {0xFF, 0xFE, 0xFD, 0xFC, 0xF9, 0xF8, 0xF1, 0xF0, 0xF5, 0xF4};
    Bytes b = Noise(random, size);
    const size_t at = random() % 8;
    for (size_t i = 0; i < at && i < size; ++i)
        b[i] = static_cast<uint8_t>(random() % 0xF0);
    if (at + 4 <= size) {
        b[at] = 0xFF;
        b[at + 1] = others[random() % sizeof(others)];
        if (b[at + 1] == 0xFF)
            b[at + 1] = 0xFE; // FF FF FF would be a candidate one byte later
    }
    return b;
}

// Packets that the queue takes for a datagram after detection: one per 1024 bytes begun.
int PacketsFor(size_t size) {
    return static_cast<int>((size + 1023) / 1024);
}

// Datagrams after Run: the queue holds or dropped each of their packets.
TEST(BadInput, TwentyThousandRandomDatagramsOfEverySize) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    std::mt19937 random(20240611);
    // Random bytes hardly ever hold a header that the next one confirms: a stream's first
    // datagram is detected, and the noise follows it.
    const auto stream = test::Split(test::ReadFileBytes(test::FixturePath("s44_128.mp3")));
    ASSERT_FALSE(stream.empty());
    ASSERT_TRUE(sender.Send("127.0.0.1", port, stream[0]));
    ASSERT_TRUE(WaitDetected(filter.Get(), 2000));
    ASSERT_EQ(filter->Run(0), S_OK);
    ASSERT_FALSE(filter->QueueStatus().stopped);
    const int queuedAtRun = filter->GetBufferedCount();

    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        const size_t size = i % 1501;
        const Bytes d = Noise(random, size);
        sender.Send("127.0.0.1", port, d.data(), static_cast<int>(d.size()));
        accepted += PacketsFor(size);
        if (i % 20 == 19) {
            // Keep the socket's buffer from overflowing: let the worker catch up every few
            // datagrams. A busy machine may still lose some in the socket (no fault of the
            // receiver's), so the wait ends once the count stops moving for a while.
            int last = -1;
            DWORD movedAt = GetTickCount();
            for (;;) {
                const int now =
                    filter->GetDroppedCount() + filter->GetBufferedCount() - queuedAtRun;
                if (now >= accepted)
                    break;
                if (now != last) {
                    last = now;
                    movedAt = GetTickCount();
                } else if (GetTickCount() - movedAt > 50) {
                    break;
                }
                Sleep(1);
            }
        }
    }
    const int taken = filter->GetDroppedCount() + filter->GetBufferedCount() - queuedAtRun;
    EXPECT_LE(taken, accepted);
    EXPECT_GE(taken, accepted * 95 / 100) << "the worker kept up with the datagrams";
    EXPECT_TRUE(filter->Listens());

    // Still receiving: a marker arrives and is the newest packet.
    const Bytes marker = Filler(777, 0x5A);
    ASSERT_TRUE(sender.Send("127.0.0.1", port, marker));
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return filter->GetDroppedCount() + filter->GetBufferedCount() - queuedAtRun > taken;
        },
        2000));
    const std::vector<Bytes> queued = filter->DrainQueue();
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back(), marker);
    EXPECT_EQ(filter->Stop(), S_OK);
}

TEST(BadInput, NoCandidateAheadOfARealStreamLeavesTheRealFormat) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    std::mt19937 random(7);
    const Bytes real = test::ReadFileBytes(test::FixturePath("s44_128.mp3"));
    ASSERT_GT(real.size(), 4096u);
    for (int i = 0; i < 5000; ++i) {
        Bytes d;
        switch (i % 5) {
        case 3:
            d = RtpShaped(random, Noise(random, random() % 1200));
            break;
        case 4:
            d = TransportShaped(random, real);
            break;
        case 0:
            d = OtherLayerFirst(random, 12 + random() % 1013);
            break;
        case 1:
            d = NoCandidate(random, random() % 1500);
            break;
        default:
            d = Noise(random, random() % 5); // too short to be searched
            break;
        }
        sender.Send("127.0.0.1", port, d);
        if (i % 10 == 9)
            Sleep(1);
    }
    Sleep(100);
    ASSERT_FALSE(filter->IsStreamDetected());

    const Bytes stream = test::ReadFileBytes(test::FixturePath("s48_320.mp3"));
    ASSERT_GT(stream.size(), 4096u);
    const auto datagrams = test::Split(stream);
    for (size_t i = 0; i < 10; ++i)
        ASSERT_TRUE(sender.Send("127.0.0.1", port, datagrams[i]));
    ASSERT_TRUE(WaitDetected(filter.Get()));

    size_t at = 0;
    while (!(datagrams[0][at] == 0xFF && datagrams[0][at + 1] >= 0xF0))
        ++at;
    MPEGLAYER3WAVEFORMAT expected;
    ASSERT_TRUE(ParseFrameHeader(&datagrams[0][at], &expected));
    EXPECT_EQ(expected.wfx.nSamplesPerSec, 48000u);
    EXPECT_EQ(expected.wfx.nAvgBytesPerSec, 40000u);
    CMediaType type;
    ASSERT_EQ(filter->Pin()->GetMediaType(&type), S_OK);
    ASSERT_EQ(type.cbFormat, 30u);
    EXPECT_EQ(std::memcmp(type.pbFormat, &expected, 30), 0);
    EXPECT_EQ(filter->QueueStatus().limitBytes, 240000u);
    // The stream is queued from its first header on, every datagram after it in order.
    ASSERT_TRUE(test::WaitFor([&] { return filter->GetBufferedCount() >= 10; }, 2000));
    const std::vector<Bytes> queued = filter->DrainQueue();
    ASSERT_EQ(queued.size(), 10u);
    EXPECT_EQ(queued[0], Bytes(datagrams[0].begin() + at, datagrams[0].end()));
    for (size_t i = 1; i < queued.size(); ++i)
        EXPECT_EQ(queued[i], datagrams[i]) << i;
}

} // namespace
