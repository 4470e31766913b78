// What any DirectShow player gets: graphplay.exe finds the source through the udp protocol key
// (or, for a session description file, the .sdp extension key), loads the address into it and
// has the graph render it, while caster.exe sends a fixture; an announced session's name
// (sap://NAME, through the sap protocol key) while ffmpeg announces and sends it.
// Once into the system's audio renderer (Wine's DirectSound renderer on the null sink of a
// PulseAudio server that with-sound-device started, which records it), once into the sink,
// which writes a WAV. Both runs go at once, each on its own port. An L24 stream that ffmpeg
// sends goes to both too, with no decoder.
#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "PcmSegments.h"
#include "PeerSender.h"
#include "Placement.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

namespace {

const char group[] = "234.1.1.2";
const int rate = 44100;

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

void WriteText(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

struct PlayRun {
    std::string problem;
    int graphplayCode = -1, casterCode = -1;
    std::string log;
};

// A folder of the test's own for the senders of the host system, readable by everyone.
std::string SenderDir() {
    const std::string dir = "/tmp/lumaplay-graphplay-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    return dir;
}

// graphplay.exe on the address (or on opened, a name that describes it) for seconds, with the
// caster started once it listens (sending the fixture once, or over and over with "--loop" in
// casterOptions); an ADTS fixture (.aac), which the caster does not send, goes out once through
// ffmpeg.
PlayRun PlayThroughGraphplay(const std::string& options, int port, const std::string& fixture,
                             int seconds, const std::string& name,
                             const std::string& casterOptions = "",
                             const std::string& opened = "") {
    PlayRun run;
    const std::string address = "udp://" + std::string(group) + ":" + std::to_string(port) + "/";
    const std::string logPath = TempPath(name + ".log");
    ChildProcess graphplay;
    if (!graphplay.Start(Quoted(test::BinPath("graphplay.exe")) + " --seconds " +
                             std::to_string(seconds) + " " + options + " " +
                             (opened.empty() ? address : Quoted(opened)),
                         logPath)) {
        run.problem = "cannot start graphplay.exe";
        return run;
    }
    ChildProcess caster;
    const bool adts = fixture.size() > 4 && fixture.compare(fixture.size() - 4, 4, ".aac") == 0;
    PeerSender ffmpeg(SenderDir(), name);
    // Load waits about 2 s for the stream: send once the source listens.
    if (!WaitForListener(port, group, 20000))
        run.problem = "graphplay.exe never bound its port";
    else if (adts ? !ffmpeg.Start("ffmpeg -nostdin -v error -re -i '" + UnixPath(fixture) +
                                  "' -c:a copy -f adts 'udp://" + group + ":" +
                                  std::to_string(port) + "?ttl=0&pkt_size=1024'")
                  : !caster.Start(Quoted(test::BinPath("caster.exe")) + " --quiet --ttl 0 " +
                                  casterOptions + " " + Quoted(fixture) + " " + address))
        run.problem = "cannot start the sender";
    run.graphplayCode = graphplay.Wait((seconds + 60) * 1000);
    // A looping caster never ends by itself: it is ended here.
    run.casterCode = adts ? ffmpeg.Wait(30000) : caster.Wait(casterOptions.empty() ? 10000 : 0);
    run.log = test::ReadTextFile(logPath) + (adts ? ffmpeg.Output() : "");
    DeleteFileA(logPath.c_str());
    return run;
}

// graphplay.exe on sap://NAME for seconds, with ffmpeg announcing and sending the fixture once
// graphplay's session directory listens.
PlayRun PlayAnnouncedThroughGraphplay(const std::string& options, int port,
                                      const std::string& fixture, int seconds) {
    PlayRun run;
    const std::string logPath = TempPath("sink-sap.log");
    const std::string dir = SenderDir();
    const int listeners = UdpSocketsOn(9875);
    ChildProcess graphplay;
    if (!graphplay.Start(Quoted(test::BinPath("graphplay.exe")) + " --seconds " +
                             std::to_string(seconds) + " " + options + " sap://Graphplay%20Radio",
                         logPath)) {
        run.problem = "cannot start graphplay.exe";
        return run;
    }
    PeerSender ffmpeg(dir, "ffmpeg-sap");
    // Bound is not yet joined: an announcement sent between the two is lost, and ffmpeg's
    // next one comes seconds later, with the stream already under way.
    if (!test::WaitFor([&] { return UdpSocketsOn(9875) > listeners; }, 20000) ||
        !WaitForListener(9875, "224.2.127.254", 20000))
        run.problem = "graphplay.exe never listened for announcements";
    else if (!ffmpeg.Start("ffmpeg -nostdin -v error -re -i '" + UnixPath(fixture) +
                           "' -c:a copy -metadata title='Graphplay Radio' -f sap 'sap://" + group +
                           ":" + std::to_string(port) + "?announce_addr=224.2.127.254&ttl=0'"))
        run.problem = "cannot start ffmpeg";
    run.graphplayCode = graphplay.Wait((seconds + 60) * 1000);
    run.casterCode = ffmpeg.Wait(30000);
    run.log = test::ReadTextFile(logPath) + ffmpeg.Output();
    DeleteFileA(logPath.c_str());
    return run;
}

long RecordedFrames();

// graphplay.exe on an L24 stream for seconds: ffmpeg sends the fixture's 16-bit samples as
// 24-bit ones (the low byte 0) under its dynamic type, which the address names, once graphplay
// listens. recordingStart: the recording's length when it began to listen.
PlayRun PlayL24ThroughGraphplay(const std::string& options, int port, const std::string& fixture,
                                int seconds, const std::string& name,
                                long* recordingStart = nullptr) {
    PlayRun run;
    const std::string logPath = TempPath(name + ".log");
    const std::string dir = "/tmp/lumaplay-graphplay-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    const std::string address =
        "udp://" + std::string(group) + ":" + std::to_string(port) + "/?format=L24/44100/2";
    ChildProcess graphplay;
    if (!graphplay.Start(Quoted(test::BinPath("graphplay.exe")) + " --seconds " +
                             std::to_string(seconds) + " " + options + " " + address,
                         logPath)) {
        run.problem = "cannot start graphplay.exe";
        return run;
    }
    PeerSender ffmpeg(dir, name);
    if (!WaitForListener(port, group, 20000)) {
        run.problem = "graphplay.exe never bound its port";
    } else {
        if (recordingStart)
            *recordingStart = RecordedFrames();
        if (!ffmpeg.Start("ffmpeg -nostdin -v error -re -f s16le -ar 44100 -ac 2 -i '" +
                          UnixPath(fixture) + "' -c:a pcm_s24be -f rtp 'rtp://" + group + ":" +
                          std::to_string(port) + "?ttl=0'"))
            run.problem = "cannot start ffmpeg";
    }
    run.graphplayCode = graphplay.Wait((seconds + 60) * 1000);
    run.casterCode = ffmpeg.Wait(30000);
    run.log = test::ReadTextFile(logPath) + ffmpeg.Output();
    DeleteFileA(logPath.c_str());
    return run;
}

std::string LongFixture(const char* name) {
    return std::string(GRAPHPLAY_FIXTURE_DIR "/") + name;
}

// The frames recorded so far.
long RecordedFrames() {
    const char* recording = getenv("LUMAPLAY_RECORDING");
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!recording || !GetFileAttributesExA(recording, GetFileExInfoStandard, &data))
        return -1;
    return static_cast<long>(data.nFileSizeLow / 4);
}

// A stream sent by the test itself, at its pace, that pauses for gapMs after its first
// firstBytes: longer than the source's queue and the renderer's buffer last, so that the queue
// runs dry and refills. The ticks at which each part began to be sent, and the recording's
// length when graphplay began to listen.
struct GapRun {
    PlayRun run;
    DWORD firstTick = 0, secondTick = 0;
    size_t secondByte = 0;
    long recordingStart = -1;
};

GapRun PlayWithAGap(int port, const std::string& fixture, size_t firstBytes, DWORD gapMs,
                    int seconds) {
    GapRun gap;
    const std::string address =
        "udp://" + std::string(group) + ":" + std::to_string(port) + "/?latency=1000";
    const std::string logPath = TempPath("device-gap.log");
    ChildProcess graphplay;
    if (!graphplay.Start(Quoted(test::BinPath("graphplay.exe")) + " --seconds " +
                             std::to_string(seconds) + " --renderer default " + address,
                         logPath)) {
        gap.run.problem = "cannot start graphplay.exe";
        return gap;
    }
    const std::vector<std::vector<uint8_t>> datagrams =
        test::Split(test::ReadFileBytes(fixture), 1024);
    const size_t split = firstBytes / 1024;
    if (datagrams.size() <= split + 100) {
        gap.run.problem = "the fixture is too short";
    } else if (!WaitForListener(port, group, 20000)) {
        gap.run.problem = "graphplay.exe never bound its port";
    } else {
        gap.recordingStart = RecordedFrames();
        test::UdpSender sender;
        const std::vector<std::vector<uint8_t>> first(datagrams.begin(), datagrams.begin() + split);
        const std::vector<std::vector<uint8_t>> second(datagrams.begin() + split, datagrams.end());
        gap.firstTick = GetTickCount();
        test::SendPaced(sender, group, port, first, 16000);
        Sleep(gapMs);
        gap.secondTick = GetTickCount();
        gap.secondByte = split * 1024;
        test::SendPaced(sender, group, port, second, 16000);
    }
    gap.run.graphplayCode = graphplay.Wait((seconds + 60) * 1000);
    gap.run.casterCode = 0;
    gap.run.log = test::ReadTextFile(logPath);
    DeleteFileA(logPath.c_str());
    return gap;
}

class Graphplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sinkWav() = TempPath("graphplay-sink.wav");
        device() = std::async(std::launch::async, [] {
                       return PlayThroughGraphplay("--renderer default", 26300,
                                                   LongFixture("long44_128.mp3"), 26, "device");
                   }).share();
        // The seconds run out while the stream still comes, the renderer holding the streaming
        // thread in its Receive whenever the graph pauses on its way to stopped. After the
        // device run, whose recording it would otherwise be mixed into.
        stopped() = std::async(std::launch::async, [] {
                        device().wait();
                        return PlayThroughGraphplay("--renderer default", 26303,
                                                    test::FixturePath("s44_128.mp3"), 4, "stopped",
                                                    "--loop");
                    }).share();
        sink() =
            std::async(std::launch::async, [] {
                return PlayThroughGraphplay("--renderer sink --wav " + Quoted(sinkWav()), 26301,
                                            test::FixturePath("s44_128.mp3"), 14, "sink");
            }).share();
        aacWav() = TempPath("graphplay-sink-aac.wav");
        aacSink() =
            std::async(std::launch::async, [] {
                return PlayThroughGraphplay("--renderer sink --wav " + Quoted(aacWav()), 26311,
                                            test::FixturePath("a44_128.aac"), 14, "sink-aac");
            }).share();
        layerTwoWav() = TempPath("graphplay-sink-l2.wav");
        layerTwoSink() =
            std::async(std::launch::async, [] {
                return PlayThroughGraphplay("--renderer sink --wav " + Quoted(layerTwoWav()), 26304,
                                            test::FixturePath("l2_192.mp2"), 14, "sink-l2");
            }).share();
        // A session description file of a plain stream, found through the extension key.
        describedWav() = TempPath("graphplay-sink-sdp.wav");
        described() = std::async(std::launch::async, [] {
                          const std::string sdp = TempPath("graphplay-plain.sdp");
                          WriteText(sdp, "v=0\r\ns=Plain tune\r\nc=IN IP4 " + std::string(group) +
                                             "\r\nm=audio 26307 udp mpa\r\n");
                          return PlayThroughGraphplay(
                              "--renderer sink --wav " + Quoted(describedWav()), 26307,
                              test::FixturePath("s44_128.mp3"), 14, "sink-sdp", "", sdp);
                      }).share();
        // An announced session, after the other runs of the sink-sdp's kind.
        announcedWav() = TempPath("graphplay-sink-sap.wav");
        announced() = std::async(std::launch::async, [] {
                          return PlayAnnouncedThroughGraphplay(
                              "--renderer sink --wav " + Quoted(announcedWav()), 26309,
                              test::FixturePath("s44_128.mp3"), 14);
                      }).share();
        changeWav() = TempPath("graphplay-sink-change.wav");
        changeSink() =
            std::async(std::launch::async, [] {
                return PlayThroughGraphplay("--renderer sink --wav " + Quoted(changeWav()), 26306,
                                            LongFixture("rate_change.mp3"), 22, "sink-change");
            }).share();
        // Intelligent connect of a Layer II stream; after the others that use the device.
        layerTwoDevice() =
            std::async(std::launch::async, [] {
                stopped().wait();
                return PlayThroughGraphplay("--renderer default", 26305,
                                            test::FixturePath("l2_192.mp2"), 4, "device-l2");
            }).share();
        // A stream with a pause in it, after the other runs that use the device.
        gapDevice() =
            std::async(std::launch::async, [] {
                layerTwoDevice().wait();
                return PlayWithAGap(26307, LongFixture("long44_128.mp3"), 96 * 1024, 4000, 26);
            }).share();
        // L24, straight from the source into the system's renderer; after every other run
        // that uses the device. And into the sink, at once.
        l24Device() = std::async(std::launch::async, [] {
                          gapDevice().wait();
                          L24Run l24;
                          l24.run = PlayL24ThroughGraphplay("--renderer default", 26311,
                                                            test::FixturePath("s44_128.raw"), 10,
                                                            "device-l24", &l24.recordingStart);
                          return l24;
                      }).share();
        l24Wav() = TempPath("graphplay-sink-l24.wav");
        l24Sink() =
            std::async(std::launch::async, [] {
                return PlayL24ThroughGraphplay("--renderer sink --wav " + Quoted(l24Wav()), 26313,
                                               test::FixturePath("s44_128.raw"), 12, "sink-l24");
            }).share();
    }
    struct L24Run {
        PlayRun run;
        long recordingStart = -1;
    };
    static std::shared_future<L24Run>& l24Device() {
        static std::shared_future<L24Run> r;
        return r;
    }
    static std::shared_future<PlayRun>& l24Sink() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::string& l24Wav() {
        static std::string path;
        return path;
    }
    static std::shared_future<GapRun>& gapDevice() {
        static std::shared_future<GapRun> r;
        return r;
    }
    static std::shared_future<PlayRun>& aacSink() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::string& aacWav() {
        static std::string path;
        return path;
    }
    static std::shared_future<PlayRun>& layerTwoSink() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::shared_future<PlayRun>& described() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::string& describedWav() {
        static std::string path;
        return path;
    }
    static std::shared_future<PlayRun>& announced() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::string& announcedWav() {
        static std::string path;
        return path;
    }
    static std::shared_future<PlayRun>& changeSink() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::string& changeWav() {
        static std::string path;
        return path;
    }
    static std::shared_future<PlayRun>& layerTwoDevice() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::string& layerTwoWav() {
        static std::string path;
        return path;
    }
    static std::shared_future<PlayRun>& device() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::shared_future<PlayRun>& stopped() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::shared_future<PlayRun>& sink() {
        static std::shared_future<PlayRun> r;
        return r;
    }
    static std::string& sinkWav() {
        static std::string path;
        return path;
    }

    // decoder: the one the graph must hold, or empty for the Layer III one of each renderer.
    static void CheckRun(const PlayRun& run, const char* renderer, std::string decoder = "") {
        ASSERT_TRUE(run.problem.empty()) << run.problem << "\n" << run.log;
        ASSERT_EQ(run.graphplayCode, 0) << run.log;
        EXPECT_EQ(run.casterCode, 0);
        // The protocol key named our source, and the graph put the platform's decoder between
        // it and the renderer: the sink's chain takes the ACM wrapper, as the plug-in does; the
        // graph's intelligent connect takes the Layer III decoder of the highest merit for the
        // pin's first type, MP3 (Wine's GStreamer-based MPEG Layer-3 Decoder).
        EXPECT_NE(run.log.find("graphplay: source filter {9A23B481-2C70-409F-94D6-F6B9769B805E}"),
                  std::string::npos)
            << run.log;
        EXPECT_NE(run.log.find("graphplay: Load answered S_OK: the stream is detected"),
                  std::string::npos)
            << run.log;
        if (decoder.empty())
            decoder = std::string(renderer) == "Pcmdock" ? "ACM Wrapper" : "MPEG Layer-3 Decoder";
        const std::string chain = " -> " + decoder + " -> " + renderer;
        EXPECT_NE(run.log.find(chain), std::string::npos) << run.log;
    }
};

// The recording lines up with mpg123's decode of the sent file from a moment after the start
// to its end, and the stretch lasts as long as the stream: the renderer played it at the
// stream's pace and dropped none of it as late.
TEST_F(Graphplay, TheSystemsAudioRendererPlaysTheStreamAtItsPace) {
    const PlayRun& run = device().get();
    CheckRun(run, "Default DirectSound Device");
    if (HasFatalFailure())
        return;
    const char* recording = getenv("LUMAPLAY_RECORDING");
    ASSERT_NE(recording, nullptr) << "run under tests/graphplay/with-sound-device";
    const std::vector<int> got = Mono(test::ReadPcm16(recording));
    const std::vector<int> ref = Mono(test::ReadPcm16(LongFixture("long44_128.raw")));
    ASSERT_GT(ref.size(), size_t(15 * rate));
    const long loud = FirstLoud(got, 1000, rate / 20, 10);
    ASSERT_GE(loud, 0) << "the recording is silent";

    // A piece half a second in (past the decoder's cut at joining) is placed anywhere in the
    // reference (past what played before the refill, if that was long); later pieces, one a
    // second, where the first one says they must be.
    const long window = 2048;
    long first = 0;
    int skipped = 0;
    const Placement start = PlaceStart(got, loud, window, ref, rate, &first, &skipped);
    ASSERT_GT(start.correlation, 0.9)
        << "the recording does not line up with the reference: " << got.size() / double(rate)
        << " s recorded, loud from " << loud / double(rate) << " s";
    // A piece that does not fit (an underrun of the machine's mixer on a busy machine) is
    // passed over; three in a row end the stretch.
    long last = first;
    Placement end = start;
    int misses = 0;
    for (long at = first + rate; at + window <= long(got.size()) && misses < 3; at += rate) {
        const long expected = end.refFrame + (at - last);
        if (expected + window > long(ref.size()))
            break;
        Placement p = Place(got, at, window, ref, expected - rate / 4, expected + rate / 4, 1);
        if (p.correlation < 0.9) {
            ++misses;
            continue;
        }
        misses = 0;
        last = at;
        end = p;
    }
    const double recorded = double(last - first) / rate;
    const double sent = double(end.refFrame - start.refFrame) / rate;
    printf("recording: lines up from %.2f s of the stream for %.2f s (%.2f s of the stream), "
           "stream %.2f s\n",
           double(start.refFrame) / rate, recorded, sent, double(ref.size()) / rate);
    // The whole stream but the start that joining costs: nothing stopped early.
    EXPECT_GE(double(end.refFrame + window) / rate, double(ref.size()) / rate - 1.5);
    EXPECT_LE(double(start.refFrame) / rate, 3.0 + skipped / 2.0);
    ASSERT_GT(sent, 10.0);
    EXPECT_NEAR(recorded / sent, 1.0, 0.02);
}

// The renderer plays a stream by the source's stamps: from its start, and after a pause in
// the stream longer than the queue and the renderer's buffer last (the queue runs dry and
// refills), at the same delay after its arrival as before, within two frames.
TEST_F(Graphplay, TheSystemsAudioRendererPlaysFromTheStartOnTimeAcrossARefill) {
    const GapRun& gap = gapDevice().get();
    CheckRun(gap.run, "Default DirectSound Device");
    if (HasFatalFailure())
        return;
    ASSERT_GE(gap.recordingStart, 0) << "run under tests/graphplay/with-sound-device";
    std::vector<int> got = Mono(test::ReadPcm16(getenv("LUMAPLAY_RECORDING")));
    ASSERT_GT(long(got.size()), gap.recordingStart);
    got.erase(got.begin(), got.begin() + gap.recordingStart);
    const std::vector<int> ref = Mono(test::ReadPcm16(LongFixture("long44_128.raw")));
    const long frame = 1152;
    const long window = 2048;
    const long loud = FirstLoud(got, 1000, rate / 20, 10);
    ASSERT_GE(loud, 0) << "the recording is silent";

    // Where the recording meets the reference a quarter second into its sound, and from that
    // the reference frame its first sound is of, against the reference's own first sound.
    // Without stamps 57 frames were lost there. With them the first frame played in most runs;
    // in some, Wine's renderer lost 5 to 16 frames just after the graph began to run, where
    // the stamps follow one another without a gap.
    auto firstSound = [](const std::vector<int>& pcm, long from) {
        for (long i = from < 0 ? 0 : from; i < long(pcm.size()); ++i)
            if (std::abs(pcm[i]) > 64)
                return i;
        return -1L;
    };
    const long at = loud + rate / 4;
    const Placement early = Place(got, at, window, ref, 0, 3 * rate, 16);
    ASSERT_GT(early.correlation, 0.9);
    const long gotFirst = firstSound(got, loud - rate / 10);
    const long refFirst = firstSound(ref, 0);
    ASSERT_GE(gotFirst, 0);
    ASSERT_GE(refFirst, 0);
    const long lostAtStart = early.refFrame - (at - gotFirst) - refFirst;
    printf("gap run: %.1f frames lost at the start\n", double(lostAtStart) / frame);
    EXPECT_LT(lostAtStart, 20 * frame) << "the stream did not play from its start";

    // The sender's time of a reference frame: each part was sent at the stream's pace from its
    // own start.
    const double secondStartSeconds = double(gap.secondByte) / 16000;
    auto sent = [&](long refFrame) {
        const double streamSeconds = double(refFrame) / rate;
        if (streamSeconds < secondStartSeconds)
            return gap.firstTick / 1000.0 + streamSeconds;
        return gap.secondTick / 1000.0 + streamSeconds - secondStartSeconds;
    };
    // Where frames of the stream play against where they would if each played as long after
    // it was sent as the first sound did. Wine's renderer may settle a frame later in its
    // first seconds (a late first buffer), so the pause is judged against the delay just
    // before it: after the refill the stream plays at that delay, within two frames (a busy
    // machine moves the renderer's delay by a little more than one; a refill that lost its
    // place would be off by the whole pause).
    auto offset = [&](double streamSeconds) {
        const long refFrame = long(streamSeconds * rate);
        const long expected = at + long((sent(refFrame) - sent(early.refFrame)) * rate);
        EXPECT_LT(expected + window, long(got.size()));
        if (expected + window >= long(got.size()))
            return 0L;
        const Placement p =
            Place(got, expected, window, ref, refFrame - rate / 2, refFrame + rate / 2, 1);
        printf("gap run: stream %.2f s plays %+.1f ms from its time (correlation %.2f)\n",
               streamSeconds, (refFrame - p.refFrame) * 1000.0 / rate, p.correlation);
        EXPECT_GT(p.correlation, 0.9);
        return refFrame - p.refFrame;
    };
    const long before = offset(3.0);
    EXPECT_LE(std::labs(before), 2 * frame) << "the stream drifted before the pause";
    for (double streamSeconds : {secondStartSeconds + 1.0, secondStartSeconds + 6.0}) {
        SCOPED_TRACE(streamSeconds);
        EXPECT_LE(std::labs(offset(streamSeconds) - before), 2 * frame);
    }
}

// A recording that begins with what the source queued before the first pause (here 0.52 s of
// the stream), then the refill's quiet, then the stream on: its start is placed after the quiet.
TEST(RecordingPlacement, WhatPlayedBeforeTheRefillIsPassedOver) {
    const std::vector<int> ref = Mono(test::ReadPcm16(LongFixture("long44_128.raw")));
    ASSERT_GT(ref.size(), size_t(15 * rate));
    const long offset = rate + rate / 3; // the join's cut: the recording starts in the stream
    const long burst = rate / 2 + rate / 50;
    std::vector<int> got(ref.begin() + offset, ref.begin() + offset + burst);
    got.insert(got.end(), 3 * rate, 0);
    got.insert(got.end(), ref.begin() + offset + burst, ref.end());
    const long loud = FirstLoud(got, 1000, rate / 20, 10);
    ASSERT_GE(loud, 0);
    long first = 0;
    int skipped = 0;
    const Placement start = PlaceStart(got, loud, 2048, ref, rate, &first, &skipped);
    ASSERT_GT(start.correlation, 0.9);
    EXPECT_GE(skipped, 1);
    EXPECT_GE(first, burst + 3 * rate);
    EXPECT_NEAR(double(start.refFrame), double(first - 3 * rate + offset), 2.0);
}

TEST_F(Graphplay, StopsWhileTheStreamStillComes) {
    const PlayRun& run = stopped().get();
    ASSERT_TRUE(run.problem.empty()) << run.problem << "\n" << run.log;
    EXPECT_EQ(run.graphplayCode, 0) << "graphplay.exe did not end after its seconds\n" << run.log;
    EXPECT_NE(run.log.find("graphplay: played"), std::string::npos) << run.log;
}

// The sink's WAV is the stream as mpg123 decodes it: one stretch from its start, every sample
// within 2 LSB.
// maxRefStart: how far into the stream the WAV may begin (a stream found by its announcement
// is joined a moment after its first datagrams).
void CheckSinkWav(const std::string& path, const char* reference, const char* name,
                  long maxRefStart = 1152) {
    WavFile wav = ReadWav(path);
    DeleteFileA(path.c_str());
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.sampleRate, rate);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.dataSize, wav.data.size());
    const std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath(reference));
    ASSERT_FALSE(ref.empty());
    const std::vector<int16_t> got = wav.Samples();
    const int tolerance = 2;
    std::vector<PcmSegment> segments = FindSegments(got, ref, 2, tolerance, rate / 10);
    const std::string picture = Describe(segments, rate);
    printf("%s:\n%s", name, picture.c_str());
    ASSERT_EQ(segments.size(), 1u) << picture;
    const PcmSegment& s = segments[0];
    // From the stream's start on, the WAV is one stretch of it, to its last frame. The sink
    // takes samples faster than they come, so the source's queue runs dry soon after the start
    // and then after every refill; the stream's last seconds, fewer than a refill needs, are
    // delivered once the stream has been silent for a second.
    const long frame = 1152;
    EXPECT_LE(s.gotStart, rate / 4) << picture;
    // The stream is queued from its detection on, while the graph is still being built: the
    // WAV holds it from its first frame.
    EXPECT_LT(s.refStart, maxRefStart) << picture;
    EXPECT_GE(s.frames, 5 * rate) << picture;
    EXPECT_GE(s.refStart + s.frames, long(ref.size()) / 2 - 2 * frame) << picture;
    EXPECT_GE(s.gotStart + s.frames, long(got.size()) / 2 - 2 * frame) << picture;
    EXPECT_LE(s.maxDiff, tolerance);
}

// The sink's chain is the plug-in's: the ACM wrapper for Layer III, the MPEG Audio Decoder for
// Layer II.
TEST_F(Graphplay, TheSinkWritesTheDecodedStream) {
    const PlayRun& run = sink().get();
    CheckRun(run, "Pcmdock");
    if (HasFatalFailure())
        return;
    CheckSinkWav(sinkWav(), "s44_128.raw", "sink");
}

TEST_F(Graphplay, ASessionDescriptionFilePlaysThroughItsExtensionKey) {
    const PlayRun& run = described().get();
    CheckRun(run, "Pcmdock");
    if (HasFatalFailure())
        return;
    CheckSinkWav(describedWav(), "s44_128.raw", "sink, .sdp");
}

// The session ffmpeg announces plays by its name from within its first half second.
TEST_F(Graphplay, AnAnnouncedSessionPlaysByItsName) {
    const PlayRun& run = announced().get();
    CheckRun(run, "Pcmdock");
    if (HasFatalFailure())
        return;
    CheckSinkWav(announcedWav(), "s44_128.raw", "sink, sap://", rate / 2);
}

TEST_F(Graphplay, TheSinkWritesTheDecodedLayerTwoStream) {
    const PlayRun& run = layerTwoSink().get();
    CheckRun(run, "Pcmdock", "MPEG Audio Decoder");
    if (HasFatalFailure())
        return;
    CheckSinkWav(layerTwoWav(), "l2_192.raw", "sink, Layer II");
}

// ADTS over UDP through the sink's chain, which takes the AAC decoder in Pcmdock.ax (no other
// is registered under Wine), as the plug-in does: ffmpeg's decode of it from its first frame.
TEST_F(Graphplay, TheSinkWritesTheDecodedAacStream) {
    const PlayRun& run = aacSink().get();
    CheckRun(run, "Pcmdock", "Lumaplay AAC Decoder");
    if (HasFatalFailure())
        return;
    CheckSinkWav(aacWav(), "a44_128.raw", "sink, AAC", 1024);
}

// A stream that changes from 44.1 to 48 kHz: the pin puts the new type on the first sample of
// the new part (Wine's ACM wrapper answers QueryAccept with S_OK), and the graph plays on
// through it. The wrapper decodes the new part sample for sample but hands its PCM on under the
// connection's 44.1 kHz type, with no new type on its samples: a player that must follow the
// change rebuilds its graph, as the plug-in does.
TEST_F(Graphplay, TheGraphPlaysOnThroughARateChange) {
    const PlayRun& run = changeSink().get();
    CheckRun(run, "Pcmdock");
    if (HasFatalFailure())
        return;
    WavFile wav = ReadWav(changeWav());
    DeleteFileA(changeWav().c_str());
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.sampleRate, rate);
    const std::vector<int16_t> ref = test::ReadPcm16(LongFixture("change48_192.raw"));
    ASSERT_FALSE(ref.empty());
    const std::vector<int16_t> got = wav.Samples();
    const std::vector<PcmSegment> segments = FindSegments(got, ref, 2, 2, rate / 10);
    const std::string picture = Describe(segments, 48000);
    printf("sink, rate change:\n%s", picture.c_str());
    ASSERT_FALSE(segments.empty()) << picture;
    const PcmSegment& s = segments.back();
    const long frame = 1152;
    // The 48 kHz part from its first frames to its last, right behind the 44.1 kHz part.
    EXPECT_LE(s.refStart, 2 * frame) << picture;
    EXPECT_GE(s.refStart + s.frames, long(ref.size()) / 2 - 2 * frame) << picture;
    EXPECT_GE(s.gotStart, 4 * rate) << picture;
}

// Intelligent connect puts the decoder of the highest merit for the payload subtype with the
// MPEG1WAVEFORMAT behind a Layer II stream, and the graph runs.
TEST_F(Graphplay, IntelligentConnectRendersALayerTwoStream) {
    const PlayRun& run = layerTwoDevice().get();
    CheckRun(run, "Default DirectSound Device", "MPEG Audio Decoder");
    EXPECT_NE(run.log.find("graphplay: played"), std::string::npos) << run.log;
}

// A 24-bit stream needs no decoder: the graph connects the source straight to the system's
// renderer, at one of the source's two widths, and the recording lines up with the samples
// sent from a moment after its start.
TEST_F(Graphplay, TheSystemsAudioRendererTakesA24BitStream) {
    const L24Run& l24 = l24Device().get();
    const PlayRun& run = l24.run;
    ASSERT_TRUE(run.problem.empty()) << run.problem << "\n" << run.log;
    ASSERT_EQ(run.graphplayCode, 0) << run.log;
    EXPECT_EQ(run.casterCode, 0) << run.log;
    EXPECT_NE(run.log.find(" -> Default DirectSound Device"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Decoder"), std::string::npos) << "no decoder\n" << run.log;
    const bool at24 =
        run.log.find("graphplay: the source's PCM at 44100 Hz, 2 channels, 24 bits (extensible)") !=
        std::string::npos;
    const bool at16 =
        run.log.find("graphplay: the source's PCM at 44100 Hz, 2 channels, 16 bits") !=
        std::string::npos;
    EXPECT_TRUE(at24 || at16) << run.log;
    printf("the DirectSound renderer took the stream at %d bits\n", at24 ? 24 : 16);

    const char* recording = getenv("LUMAPLAY_RECORDING");
    ASSERT_NE(recording, nullptr) << "run under tests/graphplay/with-sound-device";
    ASSERT_GE(l24.recordingStart, 0);
    std::vector<int16_t> all = test::ReadPcm16(recording);
    ASSERT_GT(all.size(), size_t(2 * l24.recordingStart));
    const std::vector<int> got =
        Mono(std::vector<int16_t>(all.begin() + 2 * l24.recordingStart, all.end()));
    const std::vector<int> ref = Mono(test::ReadPcm16(test::FixturePath("s44_128.raw")));
    const long loud = FirstLoud(got, 1000, rate / 20, 10);
    ASSERT_GE(loud, 0) << "the recording is silent";
    long first = 0;
    int skipped = 0;
    const Placement start = PlaceStart(got, loud, 2048, ref, rate, &first, &skipped);
    EXPECT_GT(start.correlation, 0.9) << "the recording does not line up with the stream sent";
    // A second later it is a second further in the stream: played at the stream's pace.
    const Placement later = Place(got, first + rate, 2048, ref, start.refFrame + rate - rate / 4,
                                  start.refFrame + rate + rate / 4, 1);
    EXPECT_GT(later.correlation, 0.9);
    EXPECT_NEAR(double(later.refFrame - start.refFrame), double(rate), 0.02 * rate);
}

// The sink writes the 24-bit samples as they came: the fixture's, each in the top two bytes of
// its 24, from the stream's first datagrams on.
TEST_F(Graphplay, TheSinkWritesA24BitStreamAsItCame) {
    const PlayRun& run = l24Sink().get();
    ASSERT_TRUE(run.problem.empty()) << run.problem << "\n" << run.log;
    ASSERT_EQ(run.graphplayCode, 0) << run.log;
    EXPECT_NE(run.log.find(" -> Pcmdock"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Decoder"), std::string::npos) << "no decoder\n" << run.log;
    EXPECT_NE(run.log.find("graphplay: sink 44100 Hz, 2 channels, 24 bits"), std::string::npos)
        << run.log;
    WavFile wav = ReadWav(l24Wav());
    DeleteFileA(l24Wav().c_str());
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.bits, 24);
    EXPECT_EQ(wav.dataSize, wav.data.size());
    const std::vector<int32_t> got24 = wav.Samples24();
    std::vector<int16_t> got;
    for (int32_t sample : got24) {
        ASSERT_EQ(sample % 256, 0) << "a low byte that was not sent";
        got.push_back(int16_t(sample / 256));
    }
    const std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath("s44_128.raw"));
    const std::vector<PcmSegment> segments = FindSegments(got, ref, 2, 0, rate / 10);
    const std::string picture = Describe(segments, rate);
    printf("sink, L24:\n%s", picture.c_str());
    ASSERT_EQ(segments.size(), 1u) << picture;
    EXPECT_LE(segments[0].refStart, rate / 2) << picture;
    EXPECT_GE(segments[0].frames, 5 * rate) << picture;
    EXPECT_EQ(segments[0].maxDiff, 0) << picture;
}

// What graphplay.exe says when it cannot play: no protocol key for the scheme, an address the
// source refuses, no stream, a command it cannot read.
TEST(GraphplayRefusals, EachSaysWhatStoppedIt) {
    const struct {
        const char* arguments;
        int code;
        const char* said;
    } cases[] = {
        {"lumaplay-nokey://127.0.0.1:26302/", 1, "no key HKEY_CLASSES_ROOT\\lumaplay-nokey"},
        {"udp://localhost:26302/", 1,
         "Load answered 0x80070057: the address is not udp://A.B.C.D:port/ (a numeric IPv4 "
         "server, port 1 to 65535)."},
        {"--seconds 1 udp://234.1.1.2:26309/", 1, "nothing was received within about 2 s."},
        // A port or an option Load refuses, in the source's own words.
        {"udp://234.1.1.2:70000", 1,
         "Load answered 0x80070057: the port \"70000\" is no number from 1 to 65535."},
        {"udp://234.1.1.2:26302?latency=50", 1,
         "Load answered 0x80070057: the option \"latency=50\" is wrong: latency takes 200 to "
         "6000 ms; options: iface=ADAPTER, latency=200-6000, program=1-65535, format=L24/48000/2, channels=N,M."},
        {"--renderer sink udp://127.0.0.1:26302/", 2, "--renderer sink needs --wav FILE"},
        {"--renderer file udp://127.0.0.1:26302/", 2, "--renderer must be default or sink"},
        {"--seconds 0 udp://127.0.0.1:26302/", 2, "--seconds needs a positive number, not 0"},
        {"", 2, "ADDRESS is needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string logPath = TempPath("graphplay-refusal.log");
        ChildProcess graphplay;
        ASSERT_TRUE(
            graphplay.Start(Quoted(test::BinPath("graphplay.exe")) + " " + c.arguments, logPath));
        EXPECT_EQ(graphplay.Wait(30000), c.code);
        const std::string log = test::ReadTextFile(logPath);
        DeleteFileA(logPath.c_str());
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
    }
}

} // namespace
