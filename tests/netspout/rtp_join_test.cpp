// Through a real socket: an RTP reception queues only payloads, in order, and a stray packet far
// ahead of them changes nothing; and a few hundred joins of a stream that caster.exe sends as a
// continuous cut each detect the stream's format.
#include "Datagrams.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace netspout_test;

TEST(RtpReception, PayloadsInOrderDuplicatesAndLateOnesDropped) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    // Two whole frames: the first one confirmed inside its packet.
    const Bytes first = FrameAt(0, 2 * Layer3FrameLength, 1);
    ASSERT_TRUE(sender.Send("127.0.0.1", port, Rtp(65534, first)));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_EQ(filter->Run(0), S_OK);

    // Two frames and the bytes after them, cut in two fragments, then a long payload: what is
    // queued is the payload bytes in order, each frame once it is whole, long runs as 1024-byte
    // packets.
    const Bytes frame = FrameAt(0, 1500, 2);
    const Bytes head(frame.begin(), frame.begin() + 700), rest(frame.begin() + 700, frame.end());
    const Bytes later = Filler(1300, 3);
    const std::vector<Bytes> sent = {
        Rtp(65534, Filler(100, 4)), // duplicate of the detecting packet
        Rtp(65535, head),           // the wrap comes next
        Rtp(0, rest, 700),
        Rtp(65535, Filler(100, 5)), // late
        FrameAt(0, 500, 6),         // not RTP
        Rtp(1, later),
        Rtp(1, later), // duplicate
    };
    for (const Bytes& d : sent) {
        ASSERT_TRUE(sender.Send("127.0.0.1", port, d));
        Sleep(5);
    }
    auto Part = [](const Bytes& b, size_t from, size_t to) {
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                     b.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const std::vector<Bytes> expected = {first,
                                         Part(frame, 0, Layer3FrameLength),
                                         Part(frame, Layer3FrameLength, Layer3FrameLength + 1024),
                                         Part(frame, Layer3FrameLength + 1024, frame.size()),
                                         Part(later, 0, 1024),
                                         Part(later, 1024, later.size())};
    ASSERT_TRUE(test::WaitFor(
        [&] { return filter->GetBufferedCount() >= static_cast<int>(expected.size()); }, 3000));
    Sleep(50);
    EXPECT_EQ(filter->DrainQueue(), expected);
    EXPECT_EQ(filter->Stop(), S_OK);
}

// A dynamic payload type is taken for MPEG audio only once several packets showed its shape:
// what came meanwhile is queued at the verdict, from the first frame on, in the packets it
// came in.
TEST(RtpReception, DynamicPayloadTypeQueuedFromItsFirstFrame) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    std::vector<Bytes> frames;
    for (uint8_t tag = 0; tag < 8; ++tag)
        frames.push_back(Join({Layer3Header, Filler(Layer3FrameLength - 4, tag)}));
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto sequence = static_cast<uint16_t>(100 + i);
        const auto timestamp = static_cast<uint32_t>(1152 * i);
        ASSERT_TRUE(sender.Send("127.0.0.1", port,
                                RtpOf(96, sequence, timestamp, Join({Bytes(4, 0), frames[i]}))));
        Sleep(5);
    }
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_TRUE(test::WaitFor(
        [&] { return filter->GetBufferedCount() >= static_cast<int>(frames.size()); }, 3000));
    Sleep(50);
    EXPECT_EQ(filter->DrainQueue(), frames);
}

// One packet of the played sender far ahead of its numbering (a stray, or a bit error in the
// sequence field) is dropped, and the stream goes on as if it had not come: nothing that follows
// it is taken for late.
TEST(RtpReception, OnePacketFarAheadChangesNothing) {
    std::vector<Bytes> frames;
    for (uint16_t i = 0; i < 40; ++i)
        frames.push_back(Rtp(static_cast<uint16_t>(65500 + i), FrameAt(0, 417, uint8_t(i))));
    const struct {
        const char* name;
        std::vector<Bytes> stream;
    } streams[] = {
        {"MPEG audio", frames},
        {"transport stream",
         TsInRtp(test::ReadFileBytes(test::FixturePath("ts/mp3.ts")), 0x5EED0001, 1000)},
    };
    for (const auto& c : streams) {
        SCOPED_TRACE(c.name);
        const size_t middle = c.stream.size() / 2;
        const uint16_t sequence =
            static_cast<uint16_t>(c.stream[middle][2] << 8 | c.stream[middle][3]);
        std::vector<Bytes> withStray = c.stream;
        withStray.insert(withStray.begin() + static_cast<std::ptrdiff_t>(middle),
                         WithSequence(c.stream[middle], static_cast<uint16_t>(sequence + 30000)));
        const Bytes expected = QueuedOf(c.stream);
        ASSERT_GT(expected.size(), 16000u);
        EXPECT_EQ(QueuedOf(withStray), expected);
    }
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// caster.exe cuts the file into 1024-byte datagrams regardless of frames: each reception
// opened while it sends starts at some datagram of the cut, and must find the stream's format.
TEST(LiveJoins, EveryJoinOfACastStreamGetsItsFormat) {
    const int port = NextPort();
    ChildProcess caster;
    ASSERT_TRUE(caster.Start(
        Quoted(test::BinPath("caster.exe")) + " --quiet --loop --speed 4 --ttl 0 " +
        Quoted(test::FixturePath("s44_128.mp3")) + " 127.0.0.1:" + std::to_string(port)))
        << "caster.exe";
    MPEGLAYER3WAVEFORMAT expected;
    ASSERT_TRUE(ParseFrameHeader(Layer3Header.data(), &expected)); // 128 kbit/s, 44.1 kHz
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    int joins = 0, wrong = 0;
    for (; joins < 300; ++joins) {
        // Each SetServer closes the reception and opens a new one, which searches afresh.
        ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
        ASSERT_TRUE(WaitDetected(filter.Get(), 3000)) << "join " << joins;
        CMediaType type;
        ASSERT_EQ(filter->Pin()->GetMediaType(&type), S_OK);
        ASSERT_EQ(type.cbFormat, 30u);
        const auto* got = reinterpret_cast<const MPEGLAYER3WAVEFORMAT*>(type.pbFormat);
        // The padding and the mode extension differ from frame to frame; the block does not.
        if (std::memcmp(got, &expected, 30) != 0)
            ++wrong;
        filter->DrainQueue();
    }
    filter.Reset();
    caster.Wait(0);
    EXPECT_EQ(wrong, 0) << "of " << joins << " joins";
}

} // namespace
