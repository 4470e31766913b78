// Many listeners on one group: eight player.exe processes play one multicast stream through
// in_ravel.dll, the registered filters and Wine's decoder, each into its own WAV, while one
// caster.exe sends the stream once. Every WAV must be the whole stream as mpg123 decodes it:
// one stretch from start to end, nothing lost, repeated or inserted.
#include "support.h"

#include "ChildProcess.h"
#include "PcmSegments.h"
#include "SocketCount.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const int listeners = 8;
const int port = 28000;
const char address[] = "udp://234.1.1.2:28000/";
const int sampleRate = 44100, channels = 2, samplesPerFrame = 1152;
// Sample differences allowed between Wine's decoder and mpg123.
const int tolerance = 4;
// Longer than the source's refill of about three seconds after the start.
const int idleSeconds = 5;

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string Fixture(const char* name) {
    return std::string(SCALE_FIXTURE_DIR "/") + name;
}

struct Listener {
    std::string wavPath, logPath;
    ChildProcess process;
    int code = -1;
    std::string log;
    WavFile wav;
};

TEST(Scale, EveryListenerOfAGroupDecodesTheWholeStream) {
    std::vector<int16_t> ref = test::ReadPcm16(Fixture("scale44_128.raw"));
    ASSERT_GT(ref.size(), size_t(20 * sampleRate * channels)) << "the fixture is missing";
    ASSERT_EQ(CountUdpSockets(port), 0) << "something else listens on the port";

    std::vector<std::unique_ptr<Listener>> all;
    DWORD launch = GetTickCount();
    for (int i = 0; i < listeners; ++i) {
        auto l = std::make_unique<Listener>();
        l->wavPath = TempPath("scale-" + std::to_string(i) + ".wav");
        l->logPath = TempPath("scale-" + std::to_string(i) + ".log");
        std::string command = Quoted(test::BinPath("player.exe")) + " --quiet --idle " +
                              std::to_string(idleSeconds) + " --wav " + Quoted(l->wavPath) + " " +
                              address;
        ASSERT_TRUE(l->process.Start(command, l->logPath)) << "cannot start player.exe " << i;
        all.push_back(std::move(l));
    }
    // Each Play waits about 2 s for the stream once its socket is open: send as soon as the
    // last listener has its socket, so that every one hears the stream from its first byte.
    int first = WaitForUdpSockets(port, 1, 30000) >= 1 ? int(GetTickCount() - launch) : -1;
    int bound = WaitForUdpSockets(port, listeners, 30000);
    int last = int(GetTickCount() - launch);
    printf("listening: first socket %d ms after the launch, %d sockets after %d ms\n", first, bound,
           last);
    ChildProcess caster;
    bool sending = false;
    if (bound >= listeners)
        sending = caster.Start(Quoted(test::BinPath("caster.exe")) + " --quiet --ttl 0 " +
                               Quoted(Fixture("scale44_128.mp3")) + " " + address);
    for (auto& l : all) {
        l->code = l->process.Wait(120000);
        l->log = test::ReadTextFile(l->logPath);
        l->wav = ReadWav(l->wavPath);
        DeleteFileA(l->wavPath.c_str());
        DeleteFileA(l->logPath.c_str());
    }
    int casterCode = caster.Wait(10000);
    ASSERT_GE(bound, listeners) << "only " << bound << " players opened their socket\n"
                                << all[0]->log;
    ASSERT_TRUE(sending) << "cannot start caster.exe";
    EXPECT_EQ(casterCode, 0);

    const long refFrames = long(ref.size()) / channels;
    const long frame = samplesPerFrame;
    for (int i = 0; i < listeners; ++i) {
        const Listener& l = *all[size_t(i)];
        SCOPED_TRACE("listener " + std::to_string(i));
        EXPECT_EQ(l.code, 0) << l.log;
        ASSERT_TRUE(l.wav.valid) << "no WAV file\n" << l.log;
        EXPECT_EQ(l.wav.format, 1);
        EXPECT_EQ(l.wav.sampleRate, sampleRate);
        EXPECT_EQ(l.wav.channels, channels);
        EXPECT_EQ(l.wav.bits, 16);
        EXPECT_EQ(l.wav.dataSize, l.wav.data.size());
        std::vector<int16_t> got = l.wav.Samples();
        const long gotFrames = long(got.size()) / channels;
        std::vector<PcmSegment> segments =
            FindSegments(got, ref, channels, tolerance, sampleRate / 10);
        std::string picture = Describe(segments, sampleRate);
        printf("listener %d:\n%s", i, picture.c_str());
        ASSERT_EQ(segments.size(), 1u) << picture << l.log;
        const PcmSegment& s = segments[0];
        // From the stream's start to its end. The source queues the datagram that revealed the
        // stream and then what arrives once the graph runs: what came while the player built
        // its graph (a few frames when eight players start at once on a busy machine) is
        // skipped, and the decoder makes a frame or two of that cut.
        EXPECT_LE(s.gotStart, sampleRate / 4) << picture;
        EXPECT_LE(s.refStart, sampleRate / 2) << picture;
        EXPECT_GE(s.refStart + s.frames, refFrames - 2 * frame) << picture;
        EXPECT_GE(s.gotStart + s.frames, gotFrames - 2 * frame) << picture;
        EXPECT_LE(s.maxDiff, tolerance) << picture;
    }
}

} // namespace
