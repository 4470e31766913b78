// The detected stream's format followed through what the intake hands on: a confirmed header
// of another rate, channel count or layer is a change, found where it begins; a change of the
// other fields, a sync inside a frame's data or one that no header follows is none; and the
// bytes handed on stay the datagrams' own.
#include "StreamIntake.h"
#include "support/AsDatagram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Frames {
    std::uint8_t header[4];
    int length; // bytes from this header to the next
    int count;
};

// MPEG-1 Layer III at 128 kbit/s, joint stereo; Layer II at 192 kbit/s.
constexpr Frames At44k{{0xFF, 0xFB, 0x90, 0x44}, 417, 20};
constexpr Frames At48k{{0xFF, 0xFB, 0x94, 0x44}, 384, 20};
constexpr Frames Mono44k{{0xFF, 0xFB, 0x90, 0xC4}, 417, 20};
constexpr Frames Stereo44k{{0xFF, 0xFB, 0x90, 0x04}, 417, 20};
constexpr Frames LayerII48k{{0xFF, 0xFD, 0xA4, 0x44}, 576, 20};
// Free format (bit-rate index 0): the frame lengths are the distances between the headers.
constexpr Frames Free44k{{0xFF, 0xFB, 0x00, 0x44}, 300, 20};
constexpr Frames Free48k{{0xFF, 0xFB, 0x04, 0x44}, 280, 20};
constexpr Frames Free44kMono{{0xFF, 0xFB, 0x00, 0xC4}, 300, 20};

void Append(std::vector<std::uint8_t>& stream, const Frames& f) {
    for (int i = 0; i < f.count; ++i) {
        stream.insert(stream.end(), f.header, f.header + 4);
        // Frame data without a sync of its own.
        stream.insert(stream.end(), f.length - 4, 0x11);
    }
}

struct WatchCase {
    const char* name;
    std::vector<Frames> parts;
    int datagramBytes;
    // Bytes cut out of the stream as a lost datagram would: [lostFrom, lostFrom + lostBytes).
    int lostFrom = 0, lostBytes = 0;
    // A 48 kHz header written into the stream at this offset (-1: none).
    int chanceSyncAt = -1;
    // The change's position in the stream as handed on (-1: none) and its header's third and
    // fourth bytes.
    long changeAt = -1;
    std::uint8_t newHeader2 = 0, newHeader3 = 0;
};

std::vector<WatchCase> Cases() {
    const int change = 20 * 417;
    const int freeChange = 20 * 300;
    return {
        // The next header lies in the same datagram: found where the new header begins.
        {"RateIn1000ByteDatagrams", {At44k, At48k}, 1000, 0, 0, -1, change, 0x94, 0x44},
        // Confirmed only in the next datagram: found at that datagram's start.
        {"RateIn500ByteDatagrams", {At44k, At48k}, 500, 0, 0, -1, 8500, 0x94, 0x44},
        {"ChannelsIn1000ByteDatagrams", {At44k, Mono44k}, 1000, 0, 0, -1, change, 0x90, 0xC4},
        {"LayerIn700ByteDatagrams", {At48k, LayerII48k}, 700, 0, 0, -1, 7700, 0xA4, 0x44},
        {"StereoModeIsNoChange", {At44k, Stereo44k}, 1000},
        {"ChanceSyncInAFrame", {At44k, At44k}, 1000, 0, 0, 5 * 417 + 100},
        // Out of step after the loss, a sync that no header follows is passed over.
        {"ChanceSyncAfterALoss", {At44k, At44k}, 1000, 3000, 500, 3500},
        // The loss ends inside the first 48 kHz frame: the change is found at the next one.
        {"RateAfterALoss",
         {At44k, At48k},
         1000,
         change - 600,
         1000,
         -1,
         change + 2 * 384 - 1000,
         0x94,
         0x44},
        // A free-format stream is walked by its measured frame length.
        {"FreeFormatToAFixedRate", {Free44k, At48k}, 1000, 0, 0, -1, freeChange, 0x94, 0x44},
        {"FreeFormatToFreeFormat", {Free44k, Free48k}, 1000, 0, 0, -1, freeChange, 0x04, 0x44},
        // A free-format header is confirmed by two successors: here in the next datagram.
        {"FixedRateToFreeFormat", {At48k, Free44k}, 1000, 0, 0, -1, 8000, 0x00, 0x44},
        {"FreeFormatChannels", {Free44k, Free44kMono}, 700, 0, 0, -1, 6300, 0x00, 0xC4},
        {"FreeFormatChanceSync", {Free44k, Free44k}, 1000, 0, 0, 7 * 300 + 100},
        // The loss takes the first 48 kHz header; the second, confirmed in the next datagram,
        // is found at that datagram's start.
        {"FreeFormatRateAfterALoss",
         {Free44k, Free48k},
         1000,
         freeChange - 450,
         500,
         -1,
         freeChange,
         0x04,
         0x44},
    };
}

class FormatWatchCase : public ::testing::TestWithParam<WatchCase> {};

TEST_P(FormatWatchCase, FollowsTheConfirmedFormat) {
    const WatchCase& c = GetParam();
    std::vector<std::uint8_t> stream;
    for (const Frames& f : c.parts)
        Append(stream, f);
    if (c.chanceSyncAt >= 0)
        std::copy(At48k.header, At48k.header + 4, stream.begin() + c.chanceSyncAt);
    if (c.lostBytes > 0)
        stream.erase(stream.begin() + c.lostFrom, stream.begin() + c.lostFrom + c.lostBytes);

    StreamIntake intake;
    ASSERT_TRUE(intake.IsReady());
    std::vector<std::uint8_t> handedOn;
    std::vector<long> changes;
    for (std::size_t at = 0; at < stream.size(); at += c.datagramBytes) {
        const std::size_t end = std::min(stream.size(), at + c.datagramBytes);
        const std::vector<std::uint8_t> bytes(stream.begin() + at, stream.begin() + end);
        const Datagram datagram = AsDatagram(bytes);
        if (at == 0) {
            ASSERT_TRUE(intake.Detect(datagram));
            intake.BeginFollowing();
            for (int i = 0; i < intake.PieceCount(); ++i)
                handedOn.insert(handedOn.end(), intake.PieceData(i),
                                intake.PieceData(i) + intake.PieceLength(i));
            continue;
        }
        const std::uint8_t* out = nullptr;
        int length = 0;
        ASSERT_TRUE(intake.Payload(datagram, &out, &length));
        if (intake.FormatChangeAt() >= 0) {
            changes.push_back(static_cast<long>(handedOn.size()) + intake.FormatChangeAt());
            EXPECT_EQ(intake.Header()[2], c.newHeader2);
            EXPECT_EQ(intake.Header()[3], c.newHeader3);
        }
        handedOn.insert(handedOn.end(), out, out + length);
    }
    EXPECT_EQ(handedOn, stream);
    if (c.changeAt < 0) {
        EXPECT_TRUE(changes.empty()) << "a change at " << changes[0];
    } else {
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0], c.changeAt);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, FormatWatchCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WatchCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
