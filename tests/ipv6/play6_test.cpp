// IPv6 groups played end to end in the namespace of scripts/in-taps6: caster.exe and ffmpeg
// send a fixture to [ff15::1], player.exe (through the plug-in) and graphplay.exe (through the
// filters' graph into the sink) play it, from its first frame on, sample for sample as
// mpg123 decodes it. The malformed forms are refused by the plug-in with their reason.
#include "ChildProcess.h"
#include "Ipv6Wire.h"
#include "PcmSegments.h"
#include "PeerSender.h"
#include "WavFile.h"
#include "support.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

using namespace ipv6_test;

namespace {

const char group[] = "ff15::1";
const int rate = 44100;
const long frame = 1152;
// Sample differences allowed between Wine's decoder and mpg123.
const int tolerance = 4;

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string Address(int port) {
    return "udp://[" + std::string(group) + "]:" + std::to_string(port) + "/";
}

struct PlayRun {
    std::string problem; // the run itself could not be made
    int playerCode = -1, senderCode = -1;
    std::string log, senderOutput;
    WavFile wav;
};

// The sender of a run: caster.exe, or ffmpeg as its users start it.
enum class Sender { Caster, Ffmpeg };

bool StartSender(Sender kind, int port, ChildProcess& caster, PeerSender& ffmpeg) {
    const std::string fixture = test::FixturePath("s44_128.mp3");
    if (kind == Sender::Caster)
        return caster.Start(Quoted(test::BinPath("caster.exe")) + " --quiet " + Quoted(fixture) +
                            " " + Address(port));
    return ffmpeg.Start("ffmpeg -nostdin -v error -re -i '" + UnixPath(fixture) +
                        "' -c:a copy -f mp3 'udp://[" + group + "]:" + std::to_string(port) +
                        "?ttl=1'");
}

// player (a command line ending in the address) plays what the sender sends once it listens.
PlayRun PlayWith(const std::string& name, const std::string& player, Sender kind, int port,
                 const std::string& wavPath) {
    PlayRun run;
    const std::string logPath = TempPath(name + ".log");
    const std::string dir = "/tmp/lumaplay-ipv6-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    ChildProcess process, caster;
    PeerSender ffmpeg(dir, name);
    if (!process.Start(player, logPath))
        run.problem = "cannot start " + player;
    // It waits about 2 s for the stream: send once it listens, from the stream's first byte.
    else if (!WaitForListener6(port, group, 20000))
        run.problem = "the player never joined the group";
    else if (!StartSender(kind, port, caster, ffmpeg))
        run.problem = "cannot start the sender";
    run.playerCode = process.Wait(90000);
    run.senderCode = kind == Sender::Caster ? caster.Wait(10000) : ffmpeg.Wait(30000);
    if (kind == Sender::Ffmpeg)
        run.senderOutput = ffmpeg.Output();
    run.log = test::ReadTextFile(logPath);
    run.wav = ReadWav(wavPath);
    DeleteFileA(logPath.c_str());
    DeleteFileA(wavPath.c_str());
    return run;
}

PlayRun PlayerRun(const std::string& name, Sender kind, int port) {
    const std::string wav = TempPath(name + ".wav");
    return PlayWith(name,
                    Quoted(test::BinPath("player.exe")) + " --quiet --idle 5 --output wav --wav " +
                        Quoted(wav) + " " + Address(port),
                    kind, port, wav);
}

PlayRun GraphplayRun(const std::string& name, Sender kind, int port) {
    const std::string wav = TempPath(name + ".wav");
    return PlayWith(name,
                    Quoted(test::BinPath("graphplay.exe")) +
                        " --seconds 14 --renderer sink --wav " + Quoted(wav) + " " + Address(port),
                    kind, port, wav);
}

// The WAV is the whole stream from its first frames on (at most firstAt samples of it
// missing at the start), every sample within the tolerance.
void ExpectWholeStream(const PlayRun& run, long firstAt) {
    ASSERT_TRUE(run.problem.empty()) << run.problem << "\n" << run.log;
    ASSERT_EQ(0, run.playerCode) << run.log;
    EXPECT_EQ(0, run.senderCode) << run.senderOutput;
    ASSERT_TRUE(run.wav.valid) << "no WAV was written\n" << run.log;
    EXPECT_EQ(rate, run.wav.sampleRate);
    ASSERT_EQ(2, run.wav.channels);
    const std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath("s44_128.raw"));
    ASSERT_FALSE(ref.empty());
    const std::vector<int16_t> got = run.wav.Samples();
    const std::vector<PcmSegment> segments = FindSegments(got, ref, 2, tolerance, rate / 10);
    const std::string picture = Describe(segments, rate);
    ASSERT_EQ(1u, segments.size()) << picture;
    const PcmSegment& s = segments[0];
    EXPECT_LE(s.gotStart, rate / 4) << picture;
    EXPECT_LE(s.refStart, firstAt) << picture;
    EXPECT_GE(s.refStart + s.frames, long(ref.size()) / 2 - 2 * frame) << picture;
    EXPECT_LE(s.maxDiff, tolerance) << picture;
}

class Play6 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        casterToPlayer() = std::async(std::launch::async, [] {
                               return PlayerRun("caster-player", Sender::Caster, 5004);
                           }).share();
        ffmpegToPlayer() = std::async(std::launch::async, [] {
                               return PlayerRun("ffmpeg-player", Sender::Ffmpeg, 5006);
                           }).share();
        casterToGraphplay() = std::async(std::launch::async, [] {
                                  return GraphplayRun("caster-graphplay", Sender::Caster, 5008);
                              }).share();
        ffmpegToGraphplay() = std::async(std::launch::async, [] {
                                  return GraphplayRun("ffmpeg-graphplay", Sender::Ffmpeg, 5010);
                              }).share();
    }
    static std::shared_future<PlayRun>& casterToPlayer() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::shared_future<PlayRun>& ffmpegToPlayer() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::shared_future<PlayRun>& casterToGraphplay() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::shared_future<PlayRun>& ffmpegToGraphplay() {
        static std::shared_future<PlayRun> r;
        return r;
    }
};

// The plug-in queues the datagram that revealed the stream and then what arrives once the
// graph runs: what came while it built the graph (a few frames on a busy machine) is skipped.
TEST_F(Play6, CasterToThePlugIn) {
    ExpectWholeStream(casterToPlayer().get(), rate / 2);
}

TEST_F(Play6, FfmpegToThePlugIn) {
    ExpectWholeStream(ffmpegToPlayer().get(), rate / 2);
}

// The source queues the stream from its detection on, while the graph is still being built:
// the sink's WAV holds it from its first frame.
TEST_F(Play6, CasterToGraphplay) {
    ExpectWholeStream(casterToGraphplay().get(), frame - 1);
}

TEST_F(Play6, FfmpegToGraphplay) {
    ExpectWholeStream(ffmpegToGraphplay().get(), frame - 1);
}

TEST(Play6Refusals, MalformedFormsAreRefusedWithTheirReason) {
    struct Case {
        const char* address;
        const char* reason; // in the player's log
    };
    const Case cases[] = {
        {"udp://[ff15::1:5004/",
         "the server [ff15::1:5004 is malformed: the '[' has no closing ']'"},
        {"udp://[ff15::1%252]:5004/",
         "the server [ff15::1%252] is malformed: a zone is only for a link-local address"},
        {"udp://[2001:db8::1%252]:5004/",
         "the server [2001:db8::1%252] is malformed: a zone is only for a link-local address"},
        {"udp://[fd00::9]@[ff35::1:5004/",
         "the server [fd00::9]@[ff35::1:5004 is malformed: the '[' has no closing ']'"},
        {"udp://192.0.2.9@[ff35::1]:5004/",
         "is malformed: the source and the group are of different families"},
        {"udp://[ff15::1]:5004/?iface=[fd00::1",
         "the option \"iface=[fd00::1\" is wrong: iface takes an adapter's address, index or "
         "name"},
        {"udp://[fe80::1%25eth0]:5004/", "is malformed: the zone after '%' is no interface index"},
        {"udp://[ff15::1]:5004/?iface=fd02::1", "fd02::1 is not an address of this computer"},
        {"udp://[ff15::1]:5004/?iface=99",
         "no adapter of this computer that is up has index 99 (with IPv6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string log = TempPath("refusal6.log");
        ChildProcess player;
        ASSERT_TRUE(player.Start(Quoted(test::BinPath("player.exe")) + " --quiet --output null " +
                                     Quoted(c.address),
                                 log));
        EXPECT_EQ(1, player.Wait(30000));
        const std::string text = test::ReadTextFile(log);
        DeleteFileA(log.c_str());
        EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
    }
}

} // namespace
