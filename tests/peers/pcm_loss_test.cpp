// PCM over a lossy link: ffmpeg sends L16 (payload type 10) to one group, loss-relay sends it on
// to the group player.exe plays, dropping one datagram in 40. Every lost packet plays as silence
// of exactly its samples: the recording is as long as the stream from its first played sample
// to its end, every sample is the one sent or silence, and each silence is as long as a packet
// dropped. Ports 28310-28320.
#include "support.h"

#include "LossyLink.h"
#include "PcmSegments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const int port = 28310;

TEST(PcmOverALossyLink, ALostPacketIsSilenceOfItsExactLength) {
    // The whole stream plays: the player stops once nothing came for 6 s (the latency is 3 s).
    const LossRun r = PlayThroughLossyLink("pcmloss", "peer44.wav", "-c:a pcm_s16be -f rtp", "40",
                                           port, "--idle 6");
    ASSERT_TRUE(r.problem.empty()) << r.problem << "\n" << r.log;
    EXPECT_EQ(r.senderCode, 0) << r.senderOutput;
    ASSERT_EQ(r.playerCode, 0) << r.log << "\n" << r.senderOutput;
    ASSERT_TRUE(r.wav.valid) << r.log;
    ASSERT_EQ(r.wav.channels, 2);
    ASSERT_EQ(r.wav.bits, 16);
    // The status line names the stream by its format.
    EXPECT_NE(r.log.find("  L16 44.1 kHz 2 ch  "), std::string::npos) << r.log;
    const std::vector<int16_t> ref =
        test::ReadPcm16(std::string(PEER_FIXTURE_DIR "/") + "peer44_l16s.raw");
    const std::vector<int16_t> got = r.wav.Samples();
    const long refFrames = static_cast<long>(ref.size() / 2);
    const long gotFrames = static_cast<long>(got.size() / 2);
    ASSERT_GT(refFrames, 44100L * 7);
    // About 120 datagrams a second for 8 s: a loss every third of a second or so.
    ASSERT_GE(r.dropped, 10) << r.senderOutput;

    // Where the recording begins in the stream: its first stretch, sample for sample.
    const std::vector<PcmSegment> segments = FindSegments(got, ref, 2, 0, 441);
    const std::string picture = Describe(segments, 44100);
    printf("%d of %d dropped:\n%s", r.dropped, r.total, picture.c_str());
    ASSERT_FALSE(segments.empty()) << picture;
    ASSERT_EQ(segments[0].gotStart, 0) << picture;
    const long refStart = segments[0].refStart;
    EXPECT_LE(refStart, 44100L / 10) << picture;
    // As long as the stream from there, but for the plug-in's last block of 576 frames, which
    // waits for samples that never come: the silence took the lost packets' place.
    const long missing = refFrames - refStart - gotFrames;
    EXPECT_GE(missing, 0) << picture;
    EXPECT_LT(missing, 576) << picture;
    // Every frame is the one sent or silence, in stretches of whole packets: ffmpeg cuts each
    // 1024 frames it reads into packets of 1460 bytes and the rest, 365, 365 and 294 frames.
    long wrong = 0;
    std::vector<long> silences;
    long run = 0;
    for (long f = 0; f <= gotFrames && refStart + f <= refFrames; ++f) {
        const size_t g = static_cast<size_t>(2 * f), s = static_cast<size_t>(2 * (refStart + f));
        const bool end = f == gotFrames || refStart + f == refFrames;
        if (!end && (got[g] != ref[s] || got[g + 1] != ref[s + 1])) {
            wrong += got[g] != 0 || got[g + 1] != 0;
            ++run;
            continue;
        }
        if (run > 0)
            silences.push_back(run);
        run = 0;
    }
    EXPECT_EQ(wrong, 0) << picture;
    std::string lengths;
    for (long length : silences)
        lengths += " " + std::to_string(length);
    // The relay drops none of the first datagrams, which find the stream, nor two in a row.
    EXPECT_EQ(static_cast<int>(silences.size()), r.dropped) << "silences:" << lengths;
    for (long length : silences)
        EXPECT_TRUE(length == 365 || length == 294) << "silences:" << lengths;
}

} // namespace
