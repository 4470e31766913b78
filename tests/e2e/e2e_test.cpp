// End to end: caster.exe sends a fixture to a multicast group inside the namespace, player.exe
// plays it through in_ravel.dll, the registered filters and Wine's decoder into a WAV file,
// and the WAV is placed against mpg123's decode of the same file. All runs go at once, each
// on its own port, since each lasts as long as its stream.
#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "PcmSegments.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <string>

namespace {

const char group[] = "234.1.1.2";
// Sample differences allowed between Wine's decoder and mpg123.
const int tolerance = 4;
// The player stops once no audio has come for this long: longer than the source's refill
// of about three seconds after a start or a resume.
const int idleSeconds = 5;

struct RunPlan {
    const char* name;
    std::string mp3, raw;
    int port;
    int sampleRate, channels, kbps, samplesPerFrame;
    double pauseAt = -1, resumeAt = -1;
    std::string output = "wav"; // "null": taken as fast as it comes, no WAV
    std::string query;          // after the address's '/'
    bool quiet = true;          // false: status lines in the log
    std::string playerArgs;     // more of player.exe's options
    bool loop = false;          // caster.exe loops the file until the player has ended
};

struct RunResult {
    int playerCode = -1, casterCode = -1;
    std::string log;
    // The WAV files of the run in order (player.exe starts the next part beside the first when
    // the output is reopened at another format), and the last of them, which the checks read.
    std::vector<WavFile> parts;
    WavFile wav;
    std::string problem; // set when the run itself could not be made
};

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string LongFixture(const char* name) {
    return std::string(E2E_FIXTURE_DIR "/") + name;
}

RunResult RunStream(const RunPlan& plan) {
    RunResult result;
    std::string wavPath = TempPath(std::string(plan.name) + ".wav");
    std::string logPath = TempPath(std::string(plan.name) + ".log");
    std::string address = "udp://" + std::string(group) + ":" + std::to_string(plan.port) + "/";
    std::string command = Quoted(test::BinPath("player.exe")) + (plan.quiet ? " --quiet" : "") +
                          " --idle " + std::to_string(idleSeconds) + " --output " + plan.output +
                          " --wav " + Quoted(wavPath) + " " + plan.playerArgs;
    if (plan.pauseAt >= 0)
        command += " --pause-at " + std::to_string(plan.pauseAt) + " --resume-at " +
                   std::to_string(plan.resumeAt);
    ChildProcess player;
    if (!player.Start(command + " " + address + plan.query, logPath)) {
        result.problem = "cannot start player.exe";
        return result;
    }
    // The plug-in opens its socket as Play begins and then waits about 2 s for the stream:
    // send once it listens (bound and joined), so that it hears the stream from its first byte.
    bool listening = WaitForListener(plan.port, group, 20000);
    ChildProcess caster;
    if (!listening) {
        result.problem = "player.exe never bound its port";
    } else if (!caster.Start(Quoted(test::BinPath("caster.exe")) + " --quiet --ttl 0 " +
                             (plan.loop ? "--loop " : "") + Quoted(plan.mp3) + " " + address)) {
        result.problem = "cannot start caster.exe";
    }
    result.playerCode = player.Wait(180000);
    // A looping caster sends until it is ended: still sending then is its success.
    const bool sending = plan.loop && caster.Running();
    result.casterCode = caster.Wait(sending ? 0 : 10000);
    if (sending)
        result.casterCode = 0;
    result.log = test::ReadTextFile(logPath);
    for (int part = 1;; ++part) {
        const std::string partPath =
            part == 1 ? wavPath
                      : TempPath(std::string(plan.name) + "-" + std::to_string(part) + ".wav");
        if (GetFileAttributesA(partPath.c_str()) == INVALID_FILE_ATTRIBUTES && part > 1)
            break;
        result.parts.push_back(ReadWav(partPath));
        DeleteFileA(partPath.c_str());
    }
    result.wav = result.parts.back();
    DeleteFileA(logPath.c_str());
    return result;
}

std::vector<RunPlan> Plans() {
    std::vector<RunPlan> plans = {
        {"s44_128", test::FixturePath("s44_128.mp3"), test::FixturePath("s44_128.raw"), 26100,
         44100, 2, 128, 1152},
        {"s48_320", test::FixturePath("s48_320.mp3"), test::FixturePath("s48_320.raw"), 26101,
         48000, 2, 320, 1152},
        {"m24_64", test::FixturePath("m24_64.mp3"), test::FixturePath("m24_64.raw"), 26102, 24000,
         1, 64, 576},
        {"pause_resume", LongFixture("long44_128.mp3"), LongFixture("long44_128.raw"), 26103, 44100,
         2, 128, 1152, 5.0, 8.0},
    };
    // A consumer faster than the stream: the queue runs dry and refills all along, and the
    // tail below the refill mark plays once the stream has gone silent.
    RunPlan null = plans[0];
    null.name = "null_tail";
    null.port = 26104;
    null.output = "null";
    plans.push_back(null);
    // A short latency: the status shows the mark in use, and on a calm network no underrun
    // raised it.
    RunPlan shortLatency = plans[0];
    shortLatency.name = "latency300";
    shortLatency.port = 26105;
    shortLatency.query = "?latency=300";
    shortLatency.quiet = false;
    plans.push_back(shortLatency);
    // The output's clock 2000 ppm fast or slow against the sender's for two minutes: the queue
    // is held near its level, and between the frames the correction adds or leaves out the
    // stream is the reference's.
    for (const auto& drift :
         {std::make_pair("clock_fast", 2000), std::make_pair("clock_slow", -2000)}) {
        RunPlan clock = plans[3];
        clock.name = drift.first;
        clock.port = drift.second > 0 ? 26106 : 26107;
        clock.pauseAt = clock.resumeAt = -1;
        clock.quiet = false;
        clock.loop = true;
        clock.playerArgs = "--seconds 120 --clock-ppm " + std::to_string(drift.second);
        plans.push_back(clock);
    }
    // 44.1 kHz, then 48 kHz in the same stream: checked against the 48 kHz part's decode.
    RunPlan change = {"rate_change",
                      LongFixture("rate_change.mp3"),
                      LongFixture("change48_192.raw"),
                      26108,
                      48000,
                      2,
                      192,
                      1152};
    change.quiet = false;
    plans.push_back(change);
    return plans;
}

// What player.exe's status lines (one every 5 s into a file) said of the source's queue:
// "... queue LEVEL/MARK ms, D drops, R refills, drift P ppm", in order.
struct QueueLine {
    int level = -1, mark = -1, drops = -1, refills = -1, ppm = 0;
};

std::vector<QueueLine> QueueLines(const std::string& log) {
    std::vector<QueueLine> lines;
    for (size_t at = log.find("  queue "); at != std::string::npos;
         at = log.find("  queue ", at + 1)) {
        QueueLine q;
        if (sscanf(log.c_str() + at, "  queue %d/%d ms, %d drops, %d refills, drift %d ppm",
                   &q.level, &q.mark, &q.drops, &q.refills, &q.ppm) == 5)
            lines.push_back(q);
    }
    return lines;
}

// What player.exe's last line says of the blocks: "player: W blocks written, S fed to the
// spectrum, O to the oscilloscope" (each -1 when the line is missing).
struct BlockCounts {
    int written = -1, spectrum = -1, oscilloscope = -1;
};

BlockCounts ReadBlockCounts(const std::string& log) {
    BlockCounts counts;
    const size_t at = log.find(" blocks written");
    if (at != std::string::npos)
        sscanf(log.c_str() + log.rfind("player: ", at),
               "player: %d blocks written, %d fed to the spectrum, %d to the oscilloscope",
               &counts.written, &counts.spectrum, &counts.oscilloscope);
    return counts;
}

// The seconds that follow prefix ("player: paused at ") in the log; false when no line says.
bool ReadSeconds(const std::string& log, const char* prefix, double* seconds) {
    const size_t at = log.find(prefix);
    return at != std::string::npos &&
           sscanf(log.c_str() + at + strlen(prefix), "%lf", seconds) == 1;
}

// A run's WAV placed against the reference decode of its stream.
struct Placement {
    long refFrames = 0, gotFrames = 0;
    std::vector<PcmSegment> segments; // the stretches where both agree within the tolerance
    std::string picture;              // the segments described, for the failure messages
};

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Both suites share one set of runs, started by whichever comes first.
        if (!runs().empty())
            return;
        for (const RunPlan& plan : Plans())
            runs()[plan.name] = std::async(std::launch::async, RunStream, plan).share();
    }
    static std::map<std::string, std::shared_future<RunResult>>& runs() {
        static std::map<std::string, std::shared_future<RunResult>> r;
        return r;
    }
    static RunPlan Plan(const std::string& name) {
        for (const RunPlan& s : Plans())
            if (name == s.name)
                return s;
        return {};
    }
    static const RunResult& Result(const std::string& name) { return runs()[name].get(); }

    // What every run shows: both tools ended well, the stream and output formats reached the
    // host, and each block written was first fed to both visualisation feeds.
    static void CheckRun(const RunPlan& plan, const RunResult& r) {
        ASSERT_TRUE(r.problem.empty()) << r.problem << "\n" << r.log;
        ASSERT_EQ(r.playerCode, 0) << r.log;
        EXPECT_EQ(r.casterCode, 0);
        char expected[128];
        snprintf(expected, sizeof expected, "player: stream %d kbit/s, %d kHz, %d channels",
                 plan.kbps, plan.sampleRate / 1000, plan.channels);
        EXPECT_NE(r.log.find(expected), std::string::npos) << r.log;
        snprintf(expected, sizeof expected, "player: output %d Hz, %d channels, 16 bits",
                 plan.sampleRate, plan.channels);
        EXPECT_NE(r.log.find(expected), std::string::npos) << r.log;
        const BlockCounts counts = ReadBlockCounts(r.log);
        ASSERT_NE(counts.written, -1) << r.log;
        EXPECT_GT(counts.written, 0);
        EXPECT_EQ(counts.spectrum, counts.written);
        EXPECT_EQ(counts.oscilloscope, counts.written);

        if (plan.output == "null")
            return;
        ASSERT_TRUE(r.wav.valid) << "player.exe wrote no WAV file";
        EXPECT_EQ(r.wav.format, 1);
        EXPECT_EQ(r.wav.sampleRate, plan.sampleRate);
        EXPECT_EQ(r.wav.channels, plan.channels);
        EXPECT_EQ(r.wav.bits, 16);
        EXPECT_EQ(r.wav.dataSize, r.wav.data.size());
    }

    // The run checked (CheckRun) and its WAV placed against the reference in stretches of at
    // least minFrames; false when a check failed fatally or the reference is missing.
    static bool PlaceRun(const RunPlan& plan, const RunResult& r, long minFrames,
                         Placement* placement) {
        CheckRun(plan, r);
        if (HasFatalFailure())
            return false;
        const std::vector<int16_t> ref = test::ReadPcm16(plan.raw);
        EXPECT_FALSE(ref.empty()) << plan.raw;
        if (ref.empty())
            return false;
        const std::vector<int16_t> got = r.wav.Samples();
        placement->refFrames = long(ref.size()) / plan.channels;
        placement->gotFrames = long(got.size()) / plan.channels;
        placement->segments = FindSegments(got, ref, plan.channels, tolerance, minFrames);
        placement->picture = Describe(placement->segments, plan.sampleRate);
        return true;
    }
};

class EndToEndFixture : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

// The WAV is the whole stream: one stretch of the reference from its start to its end, every
// sample within a few LSB, so nothing is missing, repeated or inserted.
TEST_P(EndToEndFixture, WavMatchesTheReferenceDecode) {
    const RunPlan plan = Plan(GetParam());
    Placement p;
    ASSERT_TRUE(PlaceRun(plan, Result(plan.name), plan.sampleRate / 10, &p));
    const std::string& picture = p.picture;
    printf("%s:\n%s", plan.name, picture.c_str());
    ASSERT_EQ(p.segments.size(), 1u) << picture;
    const PcmSegment& s = p.segments[0];
    const long frame = plan.samplesPerFrame;
    // It begins at the stream's start and ends with it. The source queues the datagram that
    // revealed the stream, and then only what arrives once the graph runs: what came while the
    // plug-in built the graph (a few frames on a busy machine) is skipped, and the decoder makes
    // a frame or two of the cut.
    const long second = plan.sampleRate;
    EXPECT_LE(s.gotStart, second / 4) << picture;
    EXPECT_LE(s.refStart, second / 2) << picture;
    EXPECT_GE(s.refStart + s.frames, p.refFrames - 2 * frame) << picture;
    EXPECT_GE(s.gotStart + s.frames, p.gotFrames - 2 * frame) << picture;
    EXPECT_LE(s.maxDiff, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EndToEndFixture,
                         ::testing::Values("s44_128", "s48_320", "m24_64", "latency300"));

// The blocks written to the null output are the whole stream, to its last frame: its tail,
// below the refill mark, is delivered once the stream has ended.
TEST_F(EndToEnd, NullOutputTakesTheStreamToItsLastFrame) {
    const RunPlan plan = Plan("null_tail");
    const RunResult& r = Result(plan.name);
    Placement p; // no WAV: only the reference's length counts
    ASSERT_TRUE(PlaceRun(plan, r, plan.sampleRate / 10, &p));
    // Blocks of 576 frames: the last partial block and a frame or two of the start may be
    // missing (see WavMatchesTheReferenceDecode), never the seconds of a refill.
    const long frames = long(ReadBlockCounts(r.log).written) * 576;
    EXPECT_GE(frames, p.refFrames - 2 * plan.samplesPerFrame - 576) << r.log;
    EXPECT_LE(frames, p.refFrames + 576) << r.log;
}

// At latency=300 the status shows the mark of 300 ms still in use at the end, no refill and no
// drop: sound came after 300 ms of stream and never ran dry.
TEST_F(EndToEnd, ShortLatencyPlaysWithoutAnUnderrun) {
    RunPlan plan = Plan("latency300");
    const RunResult& r = Result(plan.name);
    CheckRun(plan, r);
    if (HasFatalFailure())
        return;
    const std::vector<QueueLine> lines = QueueLines(r.log);
    ASSERT_FALSE(lines.empty()) << r.log;
    for (const QueueLine& q : lines)
        EXPECT_EQ(q.mark, 300) << r.log;
    EXPECT_EQ(lines.back().drops, 0) << r.log;
    EXPECT_EQ(lines.back().refills, 0) << r.log;
}

// Two minutes with the output's clock 2000 ppm off the sender's: no drop and no refill, the
// queue within 300 ms of the level it settled at once the output's buffer was full (what the
// correction holds), and the WAV the reference, looped, wherever no frame was added or left out.
TEST_F(EndToEnd, ClockDriftIsHeldWithoutADropOrARefill) {
    for (const char* name : {"clock_fast", "clock_slow"}) {
        SCOPED_TRACE(name);
        const RunPlan plan = Plan(name);
        const RunResult& r = Result(plan.name);
        // A correction changes one frame in 1,000 at most: stretches between two are longer.
        Placement p;
        ASSERT_TRUE(PlaceRun(plan, r, 500, &p));
        const std::vector<QueueLine> lines = QueueLines(r.log);
        ASSERT_GE(lines.size(), 20u) << r.log;
        EXPECT_EQ(lines.back().drops, 0) << r.log;
        EXPECT_EQ(lines.back().refills, 0) << r.log;
        // Settled from about 45 s on (the output's buffer full, the level learnt).
        const int settled = lines[9].level;
        for (size_t i = 9; i < lines.size(); ++i)
            EXPECT_NEAR(lines[i].level, settled, 300) << "status line " << i << "\n" << r.log;
        printf("%s: level %d ms at 45 s, %d ms at the end, correction %+d ppm\n", name, settled,
               lines.back().level, lines.back().ppm);

        const long gotFrames = p.gotFrames;
        ASSERT_GE(gotFrames, 110L * plan.sampleRate);
        long covered = 0;
        int worst = 0;
        for (const PcmSegment& s : p.segments) {
            covered += s.frames;
            worst = std::max(worst, s.maxDiff);
        }
        // The first second may hold the datagram that revealed the stream, then a cut; the loop
        // joins and the corrections cost a frame or two each.
        EXPECT_GE(covered, gotFrames - plan.sampleRate - gotFrames / 50) << p.picture;
        EXPECT_LE(worst, tolerance);
    }
}

// Pause stops the graph and drops what the source had queued, and pauses the output: no time
// plays while paused, and what the output held then is dropped at UnPause, so the WAV (what the
// device played) keeps the stream only up to the time played at the pause. UnPause plays the
// live stream again after the refill. The WAV holds a gap-free prefix, then a later stretch to
// the end.
TEST_F(EndToEnd, PauseAndResumeSkipAheadInTheLiveStream) {
    const RunPlan plan = Plan("pause_resume");
    const RunResult& r = Result(plan.name);
    Placement p;
    ASSERT_TRUE(PlaceRun(plan, r, plan.sampleRate / 10, &p));
    const std::string& picture = p.picture;
    printf("%s:\n%s", plan.name, picture.c_str());
    ASSERT_EQ(p.segments.size(), 2u) << picture;
    const PcmSegment& before = p.segments[0];
    const PcmSegment& after = p.segments[1];
    const long frame = plan.samplesPerFrame, second = plan.sampleRate;

    double pausedAt = -1, resumingAt = -2;
    ASSERT_TRUE(ReadSeconds(r.log, "player: paused at ", &pausedAt)) << r.log;
    ASSERT_TRUE(ReadSeconds(r.log, "player: resuming at ", &resumingAt)) << r.log;
    EXPECT_EQ(resumingAt, pausedAt) << "the output played on while paused";
    EXPECT_GE(pausedAt, 1.0) << r.log;
    // The prefix ends where the output had played to: what it held then never plays.
    const long playedFrames = long(pausedAt * plan.sampleRate + 0.5);
    EXPECT_NEAR(double(before.gotStart + before.frames), double(playedFrames), double(frame))
        << picture;
    EXPECT_LE(before.refStart, 2 * frame) << picture;
    EXPECT_LE(before.gotStart, 2 * frame) << picture;
    EXPECT_GE(before.frames, 1 * second) << picture;
    // The seam: the few frames that the decoder makes of the cut between the two. After the
    // cut it resynchronises on a frame header and then needs its bit reservoir refilled, so a
    // handful of frames come out wrong or silent.
    EXPECT_LE(after.gotStart - (before.gotStart + before.frames), 8 * frame) << picture;
    // The paused stretch of the stream is skipped, not played late.
    EXPECT_GE(after.refStart - (before.refStart + before.frames), 1 * second) << picture;
    EXPECT_GE(after.refStart + after.frames, p.refFrames - 2 * frame) << picture;
    EXPECT_GE(after.frames, 3 * second) << picture;
}

// The kHz of each status line of the log ("... N kbit/s, K kHz, ..."), in order.
std::vector<int> ShownKHz(const std::string& log) {
    std::vector<int> shown;
    for (size_t at = log.find(" kHz"); at != std::string::npos; at = log.find(" kHz", at + 1)) {
        const size_t from = log.rfind(", ", at);
        int kHz = 0;
        if (from != std::string::npos && sscanf(log.c_str() + from, ", %d kHz", &kHz) == 1)
            shown.push_back(kHz);
    }
    return shown;
}

// A stream that changes from 44.1 to 48 kHz: the status follows, and after a short gap the
// output, opened again at 48 kHz, plays the 48 kHz part at its rate, to its end, into the WAV
// file's next part; the first part keeps the 44.1 kHz audio written before.
TEST_F(EndToEnd, RateChangeReopensTheOutputAtTheNewRate) {
    const RunPlan plan = Plan("rate_change");
    const RunResult& r = Result(plan.name);
    Placement p;
    ASSERT_TRUE(PlaceRun(plan, r, plan.sampleRate / 10, &p));
    printf("%s:\n%s", plan.name, p.picture.c_str());
    const std::vector<int> shown = ShownKHz(r.log);
    ASSERT_GE(shown.size(), 3u) << r.log;
    EXPECT_EQ(shown.front(), 44) << r.log;
    EXPECT_EQ(shown.back(), 48) << r.log;
    ASSERT_FALSE(p.segments.empty()) << p.picture;
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].sampleRate, 44100);
    // Most of the 6 s of the 44.1 kHz part.
    EXPECT_GE(r.parts[0].data.size(), 3u * 44100 * 4);
    const long frame = plan.samplesPerFrame, second = plan.sampleRate;
    const PcmSegment& last = p.segments.back();
    // The output opens once the new reception has refilled, a few seconds into the 48 kHz part;
    // the decoder's first frames after the cut aside, all of it is the 48 kHz part at 48 kHz.
    EXPECT_LE(last.gotStart, 8 * frame) << p.picture;
    EXPECT_GE(last.refStart + last.frames, p.refFrames - 2 * frame) << p.picture;
    EXPECT_GE(last.frames, 3 * second) << p.picture;
    EXPECT_GE(last.gotStart + last.frames, p.gotFrames - 2 * frame) << p.picture;
}

// Nothing is sent to this port: Play answers -1 and the player says so and fails.
TEST(EndToEndNoStream, PlayerReportsAFailedPlay) {
    const ToolRun run = RunToEnd(Quoted(test::BinPath("player.exe")) +
                                     " --quiet --output null udp://234.1.1.2:26190/",
                                 "nostream.log", 30000);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("Play answered -1"), std::string::npos) << run.output;
}

} // namespace

namespace {

// The placing of a decode against its reference, on edits of the reference itself: anything
// but the whole reference must not read as one clean stretch, or the checks above would pass
// a broken play.
TEST(PcmSegments, AGapARepeatOrAGlitchBreaksTheStretch) {
    std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath("s44_128.raw"));
    ASSERT_GT(ref.size(), 2u * 44100 * 4);
    const long s = 2 * 44100; // samples in a second of stereo
    auto cut = [&](long from, long to) {
        std::vector<int16_t> v(ref.begin(), ref.begin() + from);
        v.insert(v.end(), ref.begin() + to, ref.end());
        return v;
    };
    auto repeat = [&](long from, long to) {
        std::vector<int16_t> v(ref.begin(), ref.begin() + to);
        v.insert(v.end(), ref.begin() + from, ref.end());
        return v;
    };
    std::vector<int16_t> glitch = ref;
    glitch[size_t(3 * s)] = int16_t(glitch[size_t(3 * s)] + 100);
    struct Case {
        const char* name;
        std::vector<int16_t> got;
        size_t segments;
    } cases[] = {
        {"whole", ref, 1},
        {"gap of 0.5 s", cut(s, s + s / 2), 2},
        {"repeat of 0.2 s", repeat(2 * s, 2 * s + s / 5), 2},
        {"one sample off by 100", glitch, 2},
    };
    for (const Case& c : cases) {
        std::vector<PcmSegment> found = FindSegments(c.got, ref, 2, 4, 4410);
        EXPECT_EQ(found.size(), c.segments) << c.name << "\n" << Describe(found, 44100);
    }
    std::vector<PcmSegment> whole = FindSegments(ref, ref, 2, 4, 4410);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_LE(whole[0].gotStart, 1152);
    EXPECT_EQ(whole[0].gotStart, whole[0].refStart);
    EXPECT_EQ(whole[0].gotStart + whole[0].frames, long(ref.size() / 2));
    std::vector<PcmSegment> gap = FindSegments(cases[1].got, ref, 2, 4, 4410);
    ASSERT_EQ(gap.size(), 2u);
    EXPECT_EQ(gap[1].refStart - (gap[0].refStart + gap[0].frames), 44100 / 2);
}

} // namespace
