// PCM over a lossy link: ffmpeg sends L16 (payload type 10) to one group, loss-relay sends it on
// to the group player.exe plays, dropping one datagram in 40. Every lost packet plays as silence
// of exactly its samples: the recording is as long as the stream from its first played sample
// to its end, every sample is the one sent or silence, and each silence is as long as a packet
// dropped. Ports 28310-28320.
#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "PcmSegments.h"
#include "PeerSender.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const char sendGroup[] = "234.1.1.2";
const char playGroup[] = "234.1.1.3";
const int port = 28310;
// The relay listens on the stream's port and the two above it.
const int sendPort = port + 6;

struct LossRun {
    std::string problem;
    int playerCode = -1, senderCode = -1;
    int dropped = -1, total = -1;
    std::string log, senderOutput;
    WavFile wav;
};

LossRun PlayThroughRelay() {
    LossRun r;
    const std::string dir = "/tmp/lumaplay-pcmloss-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    CopyFileA(WinePath(std::string(PEER_FIXTURE_DIR "/peer44.wav")).c_str(),
              WinePath(dir + "/peer44.wav").c_str(), FALSE);
    const std::string wavPath = TempPath("pcm-loss.wav");
    const std::string logPath = TempPath("pcm-loss.log");
    char command[1024];
    snprintf(command, sizeof command,
             "python3 '%s' %s %d %s %d 40 & sleep 0.5; ffmpeg -nostdin -v error -re -i peer44.wav "
             "-c:a pcm_s16be -f rtp 'rtp://%s:%d?ttl=0'; status=$?; wait; exit $status",
             LOSS_RELAY, sendGroup, sendPort, playGroup, port, sendGroup, sendPort);
    ChildProcess player;
    PeerSender sender(dir, "pcmloss");
    const std::string address =
        "udp://" + std::string(playGroup) + ":" + std::to_string(port) + "/";
    // The whole stream plays: the player stops once nothing came for 6 s (the latency is 3 s).
    if (!player.Start("\"" + test::BinPath("player.exe") + "\" --idle 6 --wav \"" + wavPath +
                          "\" " + address,
                      logPath))
        r.problem = "cannot start player.exe";
    else if (!WaitForListener(port, playGroup, 20000))
        r.problem = "player.exe never joined the group";
    else if (!sender.Start(command))
        r.problem = "cannot start the sender";
    r.playerCode = player.Wait(90000);
    r.senderCode = sender.Wait(30000);
    r.senderOutput = sender.Output();
    r.log = test::ReadTextFile(logPath);
    r.wav = ReadWav(wavPath);
    const size_t at = r.senderOutput.find("loss-relay: ");
    if (at == std::string::npos ||
        sscanf(r.senderOutput.c_str() + at, "loss-relay: %d of %d", &r.dropped, &r.total) != 2)
        r.dropped = -1;
    DeleteFileA(wavPath.c_str());
    DeleteFileA(logPath.c_str());
    return r;
}

TEST(PcmOverALossyLink, ALostPacketIsSilenceOfItsExactLength) {
    const LossRun r = PlayThroughRelay();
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
