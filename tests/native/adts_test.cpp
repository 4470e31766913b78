// ADTS as ffmpeg writes it and as the network breaks it: every header of ffmpeg's streams read
// with its format; whole frames out of any cut of the bytes, believed only when the next header
// agrees, so that garbage, broken frames, MPEG audio and noise give none; a frame of several
// blocks whose CRC fails is dropped; the header fields that a stream keeps and the ones it
// may change.
#include "AdtsFramer.h"
#include "AdtsHeader.h"
#include "Crc16Mpeg.h"
#include "support/AacFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The frames of a whole ADTS file, walked by their lengths.
std::vector<Bytes> WalkFile(const Bytes& file) {
    std::vector<Bytes> frames;
    std::size_t at = 0;
    while (at + AdtsHeaderSize <= file.size() && IsAdtsSync(file.data() + at)) {
        const int length = AdtsFrameLength(file.data() + at);
        if (length < 0 || at + length > file.size())
            break;
        frames.emplace_back(file.begin() + at, file.begin() + at + length);
        at += length;
    }
    EXPECT_EQ(at, file.size()) << "the file walks to its end";
    return frames;
}

Bytes Joined(const std::vector<Bytes>& frames, std::size_t from, std::size_t to) {
    Bytes joined;
    for (std::size_t i = from; i < to; ++i)
        joined.insert(joined.end(), frames[i].begin(), frames[i].end());
    return joined;
}

TEST(Adts, FfmpegStreamsReadWithTheirFormat) {
    const struct {
        const char* file;
        std::uint32_t rate;
        int channels;
    } streams[] = {
        {"stereo44.adts", 44100, 2}, {"mono48.adts", 48000, 1}, {"six32.adts", 32000, 6}};
    for (const auto& s : streams) {
        SCOPED_TRACE(s.file);
        const std::vector<Bytes> frames = WalkFile(ReadAacFixture(s.file));
        ASSERT_GT(frames.size(), 30u);
        for (const Bytes& f : frames) {
            AdtsHeaderFields h;
            ASSERT_TRUE(ReadAdtsHeader(f.data(), &h));
            EXPECT_FALSE(h.mpeg2);
            EXPECT_EQ(h.objectType, 2);
            EXPECT_EQ(h.sampleRate, s.rate);
            EXPECT_EQ(h.channels, s.channels);
            EXPECT_FALSE(h.protectedByCrc);
            EXPECT_EQ(h.headerLength, 7);
            EXPECT_EQ(h.rawDataBlocks, 1);
            EXPECT_EQ(h.frameLength, static_cast<int>(f.size()));
            EXPECT_EQ(h.bufferFullness, 0x7FF);
            EXPECT_TRUE(AdtsCrcHolds(f.data(), h.frameLength));
        }
    }
}

TEST(Adts, WholeFramesWhateverThePieces) {
    for (const char* file : {"stereo44.adts", "six32.adts"}) {
        const Bytes stream = ReadAacFixture(file);
        const std::vector<Bytes> frames = WalkFile(stream);
        // Transport stream payloads, RTP payloads, datagrams of plain ADTS; then odd pieces.
        for (const int piece : {184, 1316, 1472, 1, 7, 333, 9000}) {
            SCOPED_TRACE(testing::Message() << file << " in pieces of " << piece);
            AdtsFramer framer;
            const std::vector<Bytes> out = FeedInPieces(stream, piece, framer);
            // The last frame waits for the header that would confirm it.
            ASSERT_EQ(out.size(), frames.size() - 1);
            EXPECT_EQ(out, std::vector<Bytes>(frames.begin(), frames.end() - 1));
            EXPECT_EQ(framer.Held(), static_cast<int>(frames.back().size()));
            EXPECT_EQ(framer.Skipped(), 0);
        }
    }
}

TEST(Adts, JoinedAtAnyByteFramesFromTheNextWholeFrame) {
    const std::vector<Bytes> frames = WalkFile(ReadAacFixture("mono48.adts"));
    ASSERT_GT(frames.size(), 30u);
    const std::vector<Bytes> first(frames.begin(), frames.begin() + 30);
    const Bytes stream = Joined(first, 0, first.size());
    // Every join inside the first three frames, in datagrams of plain ADTS and in transport
    // stream payloads: the frames from the next one that begins whole.
    std::size_t frameStart = 0, next = 0;
    for (std::size_t k = 0; k < first[0].size() + first[1].size() + first[2].size(); ++k) {
        while (frameStart < k) {
            frameStart += first[next].size();
            ++next;
        }
        for (const int piece : {1472, 184}) {
            SCOPED_TRACE(testing::Message() << "joined at " << k << " in pieces of " << piece);
            AdtsFramer framer;
            const std::vector<Bytes> out =
                FeedInPieces(Bytes(stream.begin() + k, stream.end()), piece, framer);
            ASSERT_EQ(out, std::vector<Bytes>(first.begin() + next, first.end() - 1));
            ASSERT_EQ(framer.Skipped(), static_cast<long>(frameStart - k));
        }
    }
}

TEST(Adts, GarbageAndBrokenFramesPassedOver) {
    const Bytes file = ReadAacFixture("stereo44.adts");
    const std::vector<Bytes> frames = WalkFile(file);
    ASSERT_GT(frames.size(), 20u);
    // A join in mid-frame, a chance sync in junk, a frame cut short by a lost datagram (the
    // next one begins early), a run of 0xFF: each passed over with the frame before the run,
    // which nothing confirms; the frames around them kept.
    Bytes stream(frames[0].begin() + 100, frames[0].end());
    stream.insert(stream.end(), {0x12, 0xFF, 0xF1, 0x50, 0x80, 0x20, 0xDF, 0xFC, 0x33});
    const Bytes kept1 = Joined(frames, 1, 6);
    stream.insert(stream.end(), kept1.begin(), kept1.end());
    stream.insert(stream.end(), frames[6].begin(), frames[6].begin() + frames[6].size() / 2);
    const Bytes kept2 = Joined(frames, 7, 12);
    stream.insert(stream.end(), kept2.begin(), kept2.end());
    stream.insert(stream.end(), 40, 0xFF);
    const Bytes kept3 = Joined(frames, 12, 20);
    stream.insert(stream.end(), kept3.begin(), kept3.end());
    for (const int piece : {1316, 5}) {
        SCOPED_TRACE(piece);
        AdtsFramer framer;
        const std::vector<Bytes> out = FeedInPieces(stream, piece, framer);
        std::vector<Bytes> expected(frames.begin() + 1, frames.begin() + 6);
        expected.insert(expected.end(), frames.begin() + 7, frames.begin() + 11);
        expected.insert(expected.end(), frames.begin() + 12, frames.begin() + 19);
        EXPECT_EQ(out, expected);
        const long junk = static_cast<long>(frames[0].size() - 100 + 9 + frames[6].size() / 2 +
                                            frames[11].size() + 40);
        EXPECT_EQ(framer.Skipped(), junk);
    }
}

TEST(Adts, AnotherFormatTakesOverAfterOneFrame) {
    // A sender restarted in another format: the old stream's last frame has no header of its
    // own stream behind it and goes; the new stream's frames follow.
    const std::vector<Bytes> a = WalkFile(ReadAacFixture("stereo44.adts"));
    const std::vector<Bytes> b = WalkFile(ReadAacFixture("mono48.adts"));
    ASSERT_GT(a.size(), 10u);
    ASSERT_GT(b.size(), 10u);
    Bytes stream = Joined(a, 0, 10);
    const Bytes next = Joined(b, 0, 10);
    stream.insert(stream.end(), next.begin(), next.end());
    AdtsFramer framer;
    const std::vector<Bytes> out = FeedInPieces(stream, 1316, framer);
    std::vector<Bytes> expected(a.begin(), a.begin() + 9);
    expected.insert(expected.end(), b.begin(), b.begin() + 9);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(framer.Skipped(), static_cast<long>(a[9].size()));
}

TEST(Adts, OtherStreamsAndNoiseGiveNoFrame) {
    std::mt19937 random(32);
    Bytes noise(1 << 20);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    // Runs of 0xFF as a stuffed stream has them, among the noise.
    for (std::size_t at = 0; at + 64 < noise.size(); at += 4099)
        std::fill(noise.begin() + at, noise.begin() + at + 64, 0xFF);
    Bytes mpeg = ReadAacFixture("stereo44.mp2");
    for (const Bytes* stream : {&noise, &mpeg}) {
        AdtsFramer framer;
        EXPECT_TRUE(FeedInPieces(*stream, 1316, framer).empty());
    }
}

// A protected frame of blocks raw data blocks (the given sizes), as an encoder writes it: the
// header, the positions of the blocks past the first, the header's CRC, then each block with
// the CRC behind it (its own bytes here, which the framing does not judge).
Bytes ProtectedFrame(const std::vector<int>& blocks, int rateIndex = 4) {
    int length = AdtsHeaderSize + 2 * static_cast<int>(blocks.size());
    for (int b : blocks)
        length += b + 2;
    TestBits header;
    header.Put(12, 0xFFF).Put(1, 0).Put(2, 0).Put(1, 0);
    header.Put(2, 1).Put(4, rateIndex).Put(1, 0).Put(3, 2).Put(4, 0);
    header.Put(13, length).Put(11, 0x7FF).Put(2, blocks.size() - 1);
    int position = 0;
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        position += blocks[i] + 2;
        header.Put(16, position);
    }
    Bytes frame = header.Bytes();
    const std::uint16_t crc = Crc16Mpeg(frame.data(), static_cast<int>(frame.size()));
    frame.push_back(crc >> 8);
    frame.push_back(crc & 0xFF);
    for (int b : blocks)
        for (int k = 0; k < b + 2; ++k)
            frame.push_back(static_cast<std::uint8_t>(k * 13 + b));
    EXPECT_EQ(static_cast<int>(frame.size()), length);
    return frame;
}

TEST(Adts, CrcOfFramesOfSeveralBlocks) {
    // The CRC's own rule: CRC-16 of polynomial 0x8005 from all ones, unreflected.
    const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16Mpeg(check.data(), 9), 0xAEE7);

    const Bytes good = ProtectedFrame({200, 180, 190});
    AdtsHeaderFields h;
    ASSERT_TRUE(ReadAdtsHeader(good.data(), &h));
    EXPECT_TRUE(h.protectedByCrc);
    EXPECT_EQ(h.rawDataBlocks, 3);
    EXPECT_EQ(h.headerLength, 13);
    EXPECT_TRUE(AdtsCrcHolds(good.data(), static_cast<int>(good.size())));
    EXPECT_FALSE(AdtsCrcHolds(good.data(), static_cast<int>(good.size()) - 1));
    // A bit flipped in the buffer fullness, in a block's position, in the CRC itself: the
    // header still reads, the CRC fails.
    for (const int bit : {5 * 8 + 5, 8 * 8 + 3, 11 * 8 + 7}) {
        SCOPED_TRACE(bit);
        Bytes bad = good;
        bad[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        ASSERT_EQ(AdtsFrameLength(bad.data()), static_cast<int>(good.size()));
        EXPECT_FALSE(AdtsCrcHolds(bad.data(), static_cast<int>(bad.size())));
        // In a stream, the damaged frame is dropped and its neighbours kept.
        Bytes stream = good;
        stream.insert(stream.end(), bad.begin(), bad.end());
        stream.insert(stream.end(), good.begin(), good.end());
        stream.insert(stream.end(), good.begin(), good.end());
        AdtsFramer framer;
        const std::vector<Bytes> out = FeedInPieces(stream, 188, framer);
        EXPECT_EQ(out, std::vector<Bytes>(2, good));
        EXPECT_EQ(framer.BadCrc(), 1);
        EXPECT_EQ(framer.Skipped(), 0);
    }
    // One block: the CRC guards bits of the channel elements, left to the decoder.
    const Bytes single = ProtectedFrame({300});
    ASSERT_TRUE(ReadAdtsHeader(single.data(), &h));
    EXPECT_EQ(h.headerLength, 9);
    EXPECT_TRUE(AdtsCrcHolds(single.data(), static_cast<int>(single.size())));
}

TEST(Adts, HeaderFieldsAStreamKeeps) {
    const Bytes frame = ReadAacFixture("stereo44.adts");
    ASSERT_GE(frame.size(), 7u);
    const Bytes header(frame.begin(), frame.begin() + 7);
    const struct {
        const char* name;
        int byte;
        std::uint8_t flip;
        bool same;
    } changes[] = {
        {"version", 1, 0x08, false},      {"protection", 1, 0x01, false},
        {"profile", 2, 0x40, false},      {"rate", 2, 0x04, false},
        {"channelsHigh", 2, 0x01, false}, {"channelsLow", 3, 0x40, false},
        {"original", 3, 0x20, false},     {"private", 2, 0x02, true},
        {"copyrightBit", 3, 0x08, true},  {"length", 4, 0x10, true},
        {"fullness", 5, 0x01, true},      {"blocks", 6, 0x01, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        Bytes next = header;
        next[c.byte] ^= c.flip;
        EXPECT_EQ(IsSameAdtsStream(header.data(), next.data()), c.same);
    }
}

TEST(Adts, HeadersNoStreamCarriesRefused) {
    // Headers no real stream carries.
    const struct {
        const char* name;
        Bytes header;
    } refused[] = {
        {"reservedRate",
         Packed({{12, 0xFFF}, {4, 1}, {2, 1}, {4, 13}, {4, 2}, {4, 0}, {13, 300}, {13, 0x1FFC}})},
        {"forbiddenRate",
         Packed({{12, 0xFFF}, {4, 1}, {2, 1}, {4, 15}, {4, 2}, {4, 0}, {13, 300}, {13, 0x1FFC}})},
        {"mpeg2Profile3",
         Packed({{12, 0xFFF}, {4, 9}, {2, 3}, {4, 4}, {4, 2}, {4, 0}, {13, 300}, {13, 0x1FFC}})},
        {"onlyHeader",
         Packed({{12, 0xFFF}, {4, 1}, {2, 1}, {4, 4}, {4, 2}, {4, 0}, {13, 7}, {13, 0x1FFC}})},
        {"onlyProtectedHeader",
         Packed({{12, 0xFFF}, {4, 0}, {2, 1}, {4, 4}, {4, 2}, {4, 0}, {13, 9}, {13, 0x1FFC}})},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(IsAdtsSync(r.header.data()));
        AdtsHeaderFields h;
        h.frameLength = -3;
        EXPECT_EQ(AdtsFrameLength(r.header.data()), -1);
        EXPECT_FALSE(ReadAdtsHeader(r.header.data(), &h));
        EXPECT_EQ(h.frameLength, -3);
    }
    // Channel configuration 7 is eight channels; MPEG audio's sync is not ADTS's.
    AdtsHeaderFields h;
    const Bytes eight = Packed(
        {{12, 0xFFF}, {4, 1}, {2, 1}, {4, 3}, {1, 0}, {3, 7}, {4, 0}, {13, 700}, {13, 0x1FFC}});
    ASSERT_TRUE(ReadAdtsHeader(eight.data(), &h));
    EXPECT_EQ(h.channels, 8);
    const Bytes mp3 = {0xFF, 0xFB, 0x90, 0x44, 0, 0, 0, 0};
    EXPECT_FALSE(IsAdtsSync(mp3.data()));
    EXPECT_EQ(FindAdtsHeader(mp3.data(), 8), -1);
    Bytes late(20, 0);
    std::copy(eight.begin(), eight.begin() + AdtsHeaderSize, late.begin() + 13);
    EXPECT_EQ(FindAdtsHeader(late.data(), 20), 13);
    EXPECT_EQ(FindAdtsHeader(late.data(), 19), -1);
}

} // namespace
