// Bare transport streams over a jittery link: ffmpeg sends to one group, jitter-relay holds
// each datagram 0 to 150 ms before it sends it on to the group player.exe plays, so that
// datagrams overtake each other (bare transport packets carry no sequence number to put them
// back in order). The stream must play on to its end, broken only where datagrams came out of
// order: the decode is made of stretches of mpg123's, the last of them reaching the end of the
// stream. Layer III (the ACM wrapper decodes it) and Layer II (Wine's
// MPEG Audio Decoder). Ports 28200-28219.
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

const int sampleRate = 44100;
const char sendGroup[] = "234.1.1.2";
const char playGroup[] = "234.1.1.3";

struct JitterCase {
    const char* name;
    const char* input; // the file ffmpeg reads
    const char* codec; // ffmpeg's audio options
    const char* ref;   // mpg123's decode of what it sends
    int port;
};

std::string Fixture(const char* name) {
    return std::string(PEER_FIXTURE_DIR "/") + name;
}

class Jitter : public ::testing::TestWithParam<JitterCase> {};

TEST_P(Jitter, PlaysOnToTheEnd) {
    const JitterCase& c = GetParam();
    const std::string dir = "/tmp/lumaplay-jitter-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    CopyFileA(WinePath(Fixture(c.input)).c_str(), WinePath(dir + "/" + c.input).c_str(), FALSE);
    const std::string wavPath = TempPath(std::string(c.name) + "-jitter.wav");
    const std::string logPath = TempPath(std::string(c.name) + "-jitter.log");
    char command[1024];
    snprintf(command, sizeof command,
             "python3 '%s' %s %d %s %d 150 %d & sleep 0.5; ffmpeg -nostdin -v error -re -i %s "
             "%s -f mpegts 'udp://%s:%d?ttl=0&pkt_size=1316'; status=$?; wait; exit $status",
             JITTER_RELAY, sendGroup, c.port + 10, playGroup, c.port, c.port, c.input, c.codec,
             sendGroup, c.port + 10);
    ChildProcess player;
    PeerSender sender(dir, c.name);
    const std::string address =
        "udp://" + std::string(playGroup) + ":" + std::to_string(c.port) + "/?latency=1000";
    ASSERT_TRUE(player.Start("\"" + test::BinPath("player.exe") +
                                 "\" --seconds 30 --idle 6 "
                                 "--wav \"" +
                                 wavPath + "\" " + address,
                             logPath));
    ASSERT_TRUE(WaitForListener(c.port, playGroup, 20000)) << "player.exe never joined:\n"
                                                           << test::ReadTextFile(logPath);
    ASSERT_TRUE(sender.Start(command));
    const int playerCode = player.Wait(90000);
    EXPECT_EQ(sender.Wait(30000), 0) << sender.Output();
    const std::string log = test::ReadTextFile(logPath);
    const WavFile wav = ReadWav(wavPath);
    DeleteFileA(wavPath.c_str());
    DeleteFileA(logPath.c_str());
    ASSERT_EQ(playerCode, 0) << log;
    ASSERT_TRUE(wav.valid) << log;
    ASSERT_EQ(wav.channels, 2);

    const std::vector<int16_t> ref = test::ReadPcm16(Fixture(c.ref));
    const long refFrames = static_cast<long>(ref.size() / 2);
    ASSERT_GT(refFrames, 7L * sampleRate);
    const std::vector<PcmSegment> segments =
        FindSegments(wav.Samples(), ref, 2, 2, sampleRate / 20);
    const std::string picture = Describe(segments, sampleRate);
    printf("%s: %.2f s written\n%s", c.name, wav.Samples().size() / 2.0 / sampleRate,
           picture.c_str());
    ASSERT_FALSE(segments.empty()) << picture << log;
    long matched = 0;
    for (const PcmSegment& s : segments)
        matched += s.frames;
    const PcmSegment& last = segments.back();
    // Nearly every datagram comes out of order at this pace: what plays is broken often, but
    // it plays on, stretch after stretch, to the last second and a half of the stream.
    EXPECT_GE(last.refStart + last.frames, refFrames - 3 * sampleRate / 2) << picture << log;
    EXPECT_GE(matched, refFrames / 10) << picture;
    EXPECT_GE(segments.size(), 8u) << picture;
}

INSTANTIATE_TEST_SUITE_P(Ts, Jitter,
                         ::testing::Values(JitterCase{"LayerIII", "peer44_128.mp3", "-c:a copy",
                                                      "peer44_128.raw", 28200},
                                           JitterCase{"LayerII", "peer44.wav", "-c:a mp2 -b:a 192k",
                                                      "peer44_192.raw", 28202}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
