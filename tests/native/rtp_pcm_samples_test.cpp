// A PCM stream's packets as they play: the channels chosen of a stream of several (and the
// refusal of one it lacks), and the silence of exactly the frames of the packets lost, told by
// the RTP timestamps, with a restart's jump left unfilled.
#include "PcmChannels.h"
#include "RtpPcmSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// frames of L24 (3 bytes a sample, big-endian) of channels, sample c of frame f worth
// base + f * 16 + c, so each sample tells where it came from.
Bytes L24Frames(int frames, int channels, int base) {
    Bytes out;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const int value = base + f * 16 + c;
            out.push_back(static_cast<std::uint8_t>(value >> 16));
            out.push_back(static_cast<std::uint8_t>(value >> 8));
            out.push_back(static_cast<std::uint8_t>(value));
        }
    return out;
}

// The same samples as they play: little-endian, of the channels given (from 0).
Bytes Played(int frames, const std::vector<int>& channels, int base) {
    Bytes out;
    for (int f = 0; f < frames; ++f)
        for (int c : channels) {
            const int value = base + f * 16 + c;
            out.push_back(static_cast<std::uint8_t>(value));
            out.push_back(static_cast<std::uint8_t>(value >> 8));
            out.push_back(static_cast<std::uint8_t>(value >> 16));
        }
    return out;
}

RtpHeader Header(std::uint16_t sequence, std::uint32_t timestamp) {
    RtpHeader rtp = {};
    rtp.payloadType = 97;
    rtp.sequence = sequence;
    rtp.timestamp = timestamp;
    return rtp;
}

Bytes Take(RtpPcmSamples& samples, std::uint16_t sequence, std::uint32_t timestamp,
           const Bytes& payload, bool* taken = nullptr) {
    const std::uint8_t* bytes = nullptr;
    int length = 0;
    const bool ok = samples.Take(Header(sequence, timestamp), payload.data(),
                                 static_cast<int>(payload.size()), &bytes, &length);
    if (taken)
        *taken = ok;
    return ok ? Bytes(bytes, bytes + length) : Bytes();
}

} // namespace

TEST(PcmChannels, ChosenAsAListenerCountsThem) {
    const struct {
        const char* what;
        int streamChannels;
        PcmChannelChoice choice;
        bool ok;
        std::vector<int> played; // from 0
    } cases[] = {
        {"mono as it is", 1, {}, true, {0}},
        {"stereo as it is", 2, {}, true, {0, 1}},
        {"eight: the first two", 8, {}, true, {0, 1}},
        {"3 and 4 of eight", 8, {3, 4}, true, {2, 3}},
        {"the last two, swapped", 8, {8, 7}, true, {7, 6}},
        {"5 alone", 8, {5, 0}, true, {4}},
        {"the right one of stereo", 2, {2, 0}, true, {1}},
        {"swapped stereo", 2, {2, 1}, true, {1, 0}},
        {"a channel past the stream's", 2, {3, 0}, false, {}},
        {"the second past it", 8, {1, 9}, false, {}},
        {"one channel twice", 8, {3, 3}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PcmChannelPick pick;
        pick.count = -1;
        ASSERT_EQ(PickPcmChannels(c.streamChannels, c.choice, &pick), c.ok);
        if (!c.ok) {
            EXPECT_EQ(pick.count, -1);
            continue;
        }
        ASSERT_EQ(pick.count, static_cast<int>(c.played.size()));
        for (int i = 0; i < pick.count; ++i)
            EXPECT_EQ(pick.index[i], c.played[static_cast<size_t>(i)]);
        // Through the packets: the picked samples of every frame, in the order chosen.
        RtpPcmSamples samples;
        char why[96] = "";
        ASSERT_TRUE(
            samples.Begin({PcmEncoding::L24, 48000, c.streamChannels}, c.choice, why, sizeof why));
        EXPECT_EQ(samples.Played().channels, pick.count);
        EXPECT_EQ(samples.Stream().channels, c.streamChannels);
        EXPECT_EQ(Take(samples, 1, 0, L24Frames(48, c.streamChannels, 0x123400)),
                  Played(48, c.played, 0x123400));
    }
}

TEST(PcmChannels, AChannelTheStreamLacksIsRefusedByName) {
    RtpPcmSamples samples;
    char why[96] = "";
    EXPECT_FALSE(samples.Begin({PcmEncoding::L24, 48000, 2}, {5, 0}, why, sizeof why));
    EXPECT_STREQ(why, "the stream (L24 48 kHz 2 ch) has no channel 5");
    EXPECT_FALSE(samples.Begin({PcmEncoding::L16, 44100, 8}, {1, 12}, why, sizeof why));
    EXPECT_STREQ(why, "the stream (L16 44.1 kHz 8 ch) has no channel 12");
}

// 1 ms packets of eight channels, of which 3 and 4 play: a lost packet becomes 48 frames of
// silence of the played width, two lost in a row 96; a jump of more than a second, or back,
// is a restart and is not filled.
TEST(PcmLoss, SilenceOfTheLostFramesExactly) {
    RtpPcmSamples samples;
    char why[96] = "";
    ASSERT_TRUE(samples.Begin({PcmEncoding::L24, 48000, 8}, {3, 4}, why, sizeof why));
    const std::vector<int> played = {2, 3};
    const int frameBytes = 6;
    // The timestamps wrap past 2^32 on the way.
    constexpr std::uint32_t t = 4294967000u;
    const struct {
        const char* what;
        std::uint16_t sequence;
        std::uint32_t timestamp;
        int silentFrames; // before the packet's own samples
        bool taken;
    } steps[] = {
        {"the first", 100, t, 0, true},
        {"the next", 101, t + 48u, 0, true},
        {"after one lost", 103, t + 144u, 48, true},
        {"after two lost", 106, t + 288u, 96, true},
        {"a late one", 105, t + 240u, 0, false},
        {"a duplicate", 106, t + 288u, 0, false},
        {"in step, past the wrap", 107, t + 336u, 0, true},
        {"a gap of exactly a second", 108, t + 384u + 48000u - 48u, 47952, true},
        {"a jump past a second: a restart", 109, t + 384u + 100000u, 0, true},
        {"back in time: a restart", 110, 1000u, 0, true},
        {"in step after the restart", 111, 1048u, 0, true},
    };
    long silent = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const int base = s.sequence * 256;
        bool taken = false;
        const Bytes out = Take(samples, s.sequence, s.timestamp, L24Frames(48, 8, base), &taken);
        ASSERT_EQ(taken, s.taken);
        if (!taken)
            continue;
        Bytes expected(static_cast<size_t>(s.silentFrames * frameBytes), 0);
        const Bytes own = Played(48, played, base);
        expected.insert(expected.end(), own.begin(), own.end());
        EXPECT_EQ(out, expected);
        silent += s.silentFrames;
        EXPECT_EQ(samples.SilentFrames(), silent);
    }
}

// Another sender's packets are numbered and timed afresh: no silence for the change.
TEST(PcmLoss, ARestartedSenderIsNoLoss) {
    RtpPcmSamples samples;
    char why[96] = "";
    ASSERT_TRUE(samples.Begin({PcmEncoding::L16, 44100, 2}, {}, why, sizeof why));
    const Bytes payload(1280, 0x11);
    EXPECT_EQ(Take(samples, 10, 5000, payload).size(), 1280u);
    samples.Restart();
    // Both a lower number and a timestamp a little ahead, as a new sender may begin.
    EXPECT_EQ(Take(samples, 3, 5000 + 640, payload).size(), 1280u);
    EXPECT_EQ(samples.SilentFrames(), 0);
    // G.711 codes count one frame each: 160 codes lost are 160 frames, 320 bytes.
    ASSERT_TRUE(samples.Begin({PcmEncoding::MuLaw, 8000, 1}, {}, why, sizeof why));
    const Bytes codes(160, 0xFF);
    EXPECT_EQ(Take(samples, 1, 0, codes).size(), 320u);
    EXPECT_EQ(Take(samples, 3, 320, codes).size(), 640u);
    EXPECT_EQ(samples.SilentFrames(), 160);
}

// The status's words for the stream: its format as it comes, and the channels that play unless
// all of them do.
TEST(PcmChannels, DescribedAsTheStatusTellsThem) {
    const struct {
        PcmFormat format;
        PcmChannelChoice choice;
        const char* text;
    } cases[] = {
        {{PcmEncoding::L24, 48000, 2}, {}, "L24 48 kHz 2 ch"},
        {{PcmEncoding::L16, 44100, 1}, {}, "L16 44.1 kHz 1 ch"},
        {{PcmEncoding::MuLaw, 8000, 1}, {}, "PCMU 8 kHz 1 ch"},
        {{PcmEncoding::L24, 48000, 2}, {1, 2}, "L24 48 kHz 2 ch"},
        {{PcmEncoding::L24, 48000, 8}, {}, "L24 48 kHz 8 ch, channels 1 and 2"},
        {{PcmEncoding::L24, 48000, 8}, {3, 4}, "L24 48 kHz 8 ch, channels 3 and 4"},
        {{PcmEncoding::L24, 48000, 2}, {2, 1}, "L24 48 kHz 2 ch, channels 2 and 1"},
        {{PcmEncoding::L24, 48000, 8}, {5, 0}, "L24 48 kHz 8 ch, channel 5"},
    };
    for (const auto& c : cases) {
        RtpPcmSamples samples;
        char why[96] = "";
        ASSERT_TRUE(samples.Begin(c.format, c.choice, why, sizeof why)) << c.text;
        char text[48];
        samples.Describe(text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}
