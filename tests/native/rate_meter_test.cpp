// The running byte rate that the queue reads from a stream's frame headers: streams of every
// layer and version, constant and variable bit rate, fed in pieces that cut headers in two, and
// a stream with a chance header after lost bytes.
#include "StreamRateMeter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One kind of frame: its header and the bytes from it to the next header.
struct FrameKind {
    std::uint8_t header[4];
    int length;
};

struct RateCase {
    const char* name;
    std::vector<FrameKind> cycle; // the stream's frames, these in turn
    std::uint32_t bytesPerSec;
};

// Bit rate / 8 for a constant rate; for a variable one the mean of the cycle's rates.
std::vector<RateCase> RateCases() {
    return {
        {"Mpeg1LayerI384k48kHz", {{{0xFF, 0xFF, 0xC4, 0x44}, 384}}, 48000},
        {"Mpeg2LayerI128k24kHz", {{{0xFF, 0xF7, 0x84, 0x44}, 256}}, 16000},
        {"Mpeg1LayerII192k48kHz", {{{0xFF, 0xFD, 0xA4, 0x44}, 576}}, 24000},
        {"Mpeg2LayerII64k24kHz", {{{0xFF, 0xF5, 0x84, 0x44}, 384}}, 8000},
        {"Mpeg1LayerIII128k48kHz", {{{0xFF, 0xFB, 0x94, 0x44}, 384}}, 16000},
        {"Mpeg2LayerIII64k24kHz", {{{0xFF, 0xF3, 0x84, 0x44}, 192}}, 8000},
        {"Mpeg25LayerIII32k12kHz", {{{0xFF, 0xE3, 0x44, 0x44}, 192}}, 4000},
        {"VbrLayerIII128kAnd256k",
         {{{0xFF, 0xFB, 0x94, 0x44}, 384}, {{0xFF, 0xFB, 0xD4, 0x44}, 768}},
         24000},
        {"VbrLayerII192kAnd384k",
         {{{0xFF, 0xFD, 0xA4, 0x44}, 576}, {{0xFF, 0xFD, 0xE4, 0x44}, 1152}},
         36000},
        // Free format: the length is the distance between two headers, padding aside.
        {"FreeFormatLayerIII320k48kHz", {{{0xFF, 0xFB, 0x04, 0x44}, 960}}, 40000},
        {"FreeFormatLayerIIIPadded44kHz",
         {{{0xFF, 0xFB, 0x00, 0x44}, 417}, {{0xFF, 0xFB, 0x02, 0x44}, 418}},
         15982},
        {"FreeFormatLayerIPadded44kHz",
         {{{0xFF, 0xFF, 0x00, 0x44}, 416}, {{0xFF, 0xFF, 0x02, 0x44}, 420}},
         48004},
    };
}

class RateMeter : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateMeter, AveragesWhatTheStreamSends) {
    const RateCase& c = GetParam();
    constexpr int frames = 3 * StreamRateMeter::trustedFrames;
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < frames; ++i) {
        const FrameKind& kind = c.cycle[i % c.cycle.size()];
        const std::size_t at = stream.size();
        stream.resize(at + kind.length, 0);
        std::copy(kind.header, kind.header + 4, stream.begin() + at);
    }
    // The stream goes on: the next header confirms the last frame.
    const FrameKind& next = c.cycle[frames % c.cycle.size()];
    stream.insert(stream.end(), next.header, next.header + 4);
    StreamRateMeter meter;
    // Pieces of 501 bytes: headers fall across the cuts.
    for (std::size_t at = 0; at < stream.size(); at += 501)
        meter.Feed(stream.data() + at,
                   static_cast<int>(std::min<std::size_t>(501, stream.size() - at)));
    EXPECT_EQ(meter.FramesSeen(), static_cast<std::uint64_t>(frames));
    EXPECT_EQ(meter.AverageBytesPerSec(), c.bytesPerSec);
}

INSTANTIATE_TEST_SUITE_P(Streams, RateMeter, ::testing::ValuesIn(RateCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes lost in the middle of a stream, and in what follows a header that is no frame's: 320
// kbit/s where the stream has 128. It is walked past, but only a frame whose end the next
// header confirms is counted, so the average stays the stream's.
TEST(RateMeterAfterLoss, AChanceHeaderIsNotCounted) {
    const std::uint8_t header[4] = {0xFF, 0xFB, 0x94, 0x44}; // 128 kbit/s, 48 kHz: 384 bytes
    const std::uint8_t chance[4] = {0xFF, 0xFB, 0xE4, 0x44}; // 320 kbit/s, 48 kHz: 960 bytes
    auto frames = [&](std::vector<std::uint8_t>& stream, int count) {
        for (int i = 0; i < count; ++i) {
            const std::size_t at = stream.size();
            stream.resize(at + 384, 0);
            std::copy(header, header + 4, stream.begin() + at);
        }
    };
    std::vector<std::uint8_t> stream;
    frames(stream, 20);
    // What a lost datagram leaves: the tail of a frame, with a sync in its data.
    stream.resize(stream.size() + 100, 0x11);
    std::copy(chance, chance + 4, stream.end() - 90);
    frames(stream, 20);
    stream.insert(stream.end(), header, header + 4);
    StreamRateMeter meter;
    for (std::size_t at = 0; at < stream.size(); at += 700)
        meter.Feed(stream.data() + at,
                   static_cast<int>(std::min<std::size_t>(700, stream.size() - at)));
    EXPECT_EQ(meter.AverageBytesPerSec(), 16000u);
    EXPECT_GE(meter.FramesSeen(), 30u);
}

// The rate a listener is shown as a stream's frames come in: a constant rate at once (the
// nominal one passed in, then the average), a variable one only once its average covers
// settledMs of the stream, never its first frames' rate.
TEST(RateMeterShown, AVariableRateOnlyOnceItIsAnAverage) {
    // 48 kHz Layer III, 1152 samples a frame: 24 ms each.
    const FrameKind low = {{0xFF, 0xFB, 0x94, 0x44}, 384};  // 128 kbit/s
    const FrameKind high = {{0xFF, 0xFB, 0xE4, 0x44}, 960}; // 320 kbit/s
    const int settledFrames = int(StreamRateMeter::settledMs / 24);
    const struct {
        const char* name;
        std::vector<FrameKind> cycle;
        int frames;          // fed, each confirmed by the next header
        std::uint32_t shown; // with a nominal rate of 99
    } cases[] = {
        {"constant, one frame", {low}, 1, 99},
        {"constant, trusted", {low}, StreamRateMeter::trustedFrames, 16000},
        {"variable, a first frame of 320", {high, low, low}, 1, 99},
        {"variable, a few frames", {high, low, low}, 3 * StreamRateMeter::trustedFrames, 0},
        {"variable, just short of settled", {high, low, low}, settledFrames - 1, 0},
        {"variable, settled", {high, low, low}, settledFrames + 1, 24000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> stream;
        for (int i = 0; i <= c.frames; ++i) {
            const FrameKind& kind = c.cycle[i % c.cycle.size()];
            const std::size_t at = stream.size();
            stream.resize(at + (i < c.frames ? kind.length : 4), 0);
            std::copy(kind.header, kind.header + 4, stream.begin() + at);
        }
        StreamRateMeter meter;
        meter.Feed(stream.data(), static_cast<int>(stream.size()));
        EXPECT_EQ(static_cast<std::uint64_t>(c.frames), meter.FramesSeen());
        EXPECT_EQ(c.shown, meter.ShownBytesPerSec(99));
        meter.Reset();
        EXPECT_EQ(99u, meter.ShownBytesPerSec(99)) << "a new stream shows its nominal rate";
    }
}

} // namespace

// Frames counted whole (AAC's, which have no MPEG audio header to walk): their bytes over their
// samples, shown (after the nominal rate before the first) only once they cover settledMs of
// the stream, as a variable rate is.
TEST(RateMeterFrames, CountedWholeAndShownOnceSettled) {
    // 44.1 kHz, 1024 samples a frame: alternating 300 and 500 bytes make 17226 bytes a second.
    const int settledFrames = int(StreamRateMeter::settledMs * 44100 / 1000 / 1024) + 1;
    StreamRateMeter meter;
    EXPECT_EQ(meter.ShownBytesPerSec(99), 99u);
    for (int i = 0; i < settledFrames; ++i) {
        meter.CountFrame(i % 2 ? 500 : 300, 44100, 1024);
        if (i + 1 < settledFrames)
            EXPECT_EQ(meter.ShownBytesPerSec(99), 0u) << i;
    }
    EXPECT_NEAR(meter.AverageBytesPerSec(), 400 * 44100 / 1024, 1);
    EXPECT_EQ(meter.ShownBytesPerSec(99), meter.AverageBytesPerSec());
    // Another rate is another stream: counted afresh.
    meter.CountFrame(400, 48000, 1024);
    EXPECT_EQ(meter.FramesSeen(), 1u);
}
