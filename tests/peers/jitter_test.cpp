// Streams over a jittery link: ffmpeg sends to one group, jitter-relay holds each datagram 0 to
// 150 ms (its random delays seeded by the port) before it sends it on to the group player.exe
// plays, so that nearly every datagram overtakes or is overtaken by its neighbours. The
// latency of 1000 ms lets the source hold a datagram 500 ms for the ones before it.
// - RTP and RTP/TS carry sequence numbers: put back in order, they play whole from the first
//   frame to the end of the stream.
// - Bare transport packets carry only their continuity counters: put back in order by those
//   (once the program's tables tell the audio stream), the stream plays on to its end, broken
//   only a few times.
// Layer III (the ACM wrapper decodes it) and Layer II (Wine's MPEG Audio Decoder). Ports
// 28200-28219.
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
// Wine's decoder and mpg123 round differently by a step or two.
const int tolerance = 2;

struct JitterCase {
    const char* name;
    const char* input;  // the file ffmpeg reads
    const char* codec;  // ffmpeg's audio options
    const char* output; // ffmpeg's output: muxer and URL, GROUP and PORT standing for them
    const char* ref;    // mpg123's decode of what it sends
    bool sequenced;     // RTP: whole from the first frame
    int port;
};

std::string Fixture(const char* name) {
    return std::string(PEER_FIXTURE_DIR "/") + name;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.replace(at, what.size(), with), at += with.size();
    return text;
}

class Jitter : public ::testing::TestWithParam<JitterCase> {};

TEST_P(Jitter, PlaysOnToTheEnd) {
    const JitterCase& c = GetParam();
    const std::string dir = "/tmp/lumaplay-jitter-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    CopyFileA(WinePath(Fixture(c.input)).c_str(), WinePath(dir + "/" + c.input).c_str(), FALSE);
    const std::string wavPath = TempPath(std::string(c.name) + "-jitter.wav");
    const std::string logPath = TempPath(std::string(c.name) + "-jitter.log");
    const std::string output =
        Replace(Replace(c.output, "GROUP", sendGroup), "PORT", std::to_string(c.port + 10));
    char command[1024];
    snprintf(command, sizeof command,
             "python3 '%s' %s %d %s %d 150 %d & sleep 0.5; ffmpeg -nostdin -v error -re -i %s "
             "%s %s; status=$?; wait; exit $status",
             JITTER_RELAY, sendGroup, c.port + 10, playGroup, c.port, c.port, c.input, c.codec,
             output.c_str());
    ChildProcess player;
    PeerSender sender(dir, c.name);
    const std::string address =
        "udp://" + std::string(playGroup) + ":" + std::to_string(c.port) + "/?latency=1000";
    ASSERT_TRUE(player.Start("\"" + test::BinPath("player.exe") +
                                 "\" --quiet --seconds 30 --idle 6 "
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
        FindSegments(wav.Samples(), ref, 2, tolerance, sampleRate / 20);
    const std::string picture = Describe(segments, sampleRate);
    printf("%s: %.2f s written\n%s", c.name, wav.Samples().size() / 2.0 / sampleRate,
           picture.c_str());
    ASSERT_FALSE(segments.empty()) << picture << log;
    const PcmSegment& last = segments.back();
    // A transport stream's last PES waits for a next one that never comes: at most half a
    // second of the stream's end is not played.
    EXPECT_GE(last.refStart + last.frames, refFrames - sampleRate / 2) << picture;
    if (c.sequenced) {
        ASSERT_EQ(segments.size(), 1u) << picture;
        EXPECT_EQ(last.refStart, 0) << picture;
        return;
    }
    // Until the program's tables name the audio stream its datagrams go on as they come, and
    // the counter's sixteen values now and then cannot tell a burst's datagrams apart: the
    // stream plays on, broken only a few times.
    long matched = 0;
    for (const PcmSegment& s : segments)
        matched += s.frames;
    EXPECT_GE(matched, refFrames * 3 / 4) << picture;
    EXPECT_LE(segments.size(), 6u) << picture;
}

INSTANTIATE_TEST_SUITE_P(
    Links, Jitter,
    ::testing::Values(JitterCase{"TsLayerIII", "peer44_128.mp3", "-c:a copy",
                                 "-f mpegts 'udp://GROUP:PORT?ttl=0&pkt_size=1316'",
                                 "peer44_128.raw", false, 28200},
                      JitterCase{"TsLayerII", "peer44.wav", "-c:a mp2 -b:a 192k",
                                 "-f mpegts 'udp://GROUP:PORT?ttl=0&pkt_size=1316'",
                                 "peer44_192.raw", false, 28202},
                      JitterCase{"RtpLayerIII", "peer44_128.mp3", "-c:a copy",
                                 "-f rtp 'rtp://GROUP:PORT?ttl=0'", "peer44_128.raw", true, 28204},
                      JitterCase{"RtpTsLayerIII", "peer44_128.mp3", "-c:a copy",
                                 "-f rtp_mpegts 'rtp://GROUP:PORT?ttl=0'", "peer44_128.raw", true,
                                 28206},
                      JitterCase{"RtpTsLayerII", "peer44.wav", "-c:a mp2 -b:a 192k",
                                 "-f rtp_mpegts 'rtp://GROUP:PORT?ttl=0'", "peer44_192.raw", true,
                                 28208}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
