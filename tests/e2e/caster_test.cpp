// The sender: its frame timeline on the real fixtures, its command line, and the datagrams it
// puts on the wire in the namespace.
#include "support.h"

#include "CasterOptions.h"
#include "ChildProcess.h"
#include "MpegTimeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TimelineCase {
    const char* fixture;
    int version, layer, sampleRate, kbps, channels, samplesPerFrame;
};

class CasterTimeline : public ::testing::TestWithParam<TimelineCase> {};

// The frames found must tile the whole file: a wrong frame length (padding, the MPEG-2 factor)
// breaks the chain and shows as missing bytes.
TEST_P(CasterTimeline, FramesTileTheFileAndLastEightSeconds) {
    const TimelineCase& c = GetParam();
    std::vector<uint8_t> file = test::ReadFileBytes(test::FixturePath(c.fixture));
    ASSERT_FALSE(file.empty()) << c.fixture;
    MpegTimeline timeline(file);
    ASSERT_FALSE(timeline.Empty());
    const MpegHeader& h = timeline.FirstHeader();
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.sampleRate, c.sampleRate);
    EXPECT_EQ(h.kbps, c.kbps);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.samplesPerFrame, c.samplesPerFrame);

    size_t next = 0;
    for (const MpegFrame& f : timeline.Frames()) {
        ASSERT_EQ(f.offset, next);
        next = f.offset + f.length;
    }
    EXPECT_EQ(next, file.size());
    // The signals are 8 s long; the encoders add at most a few frames of delay and padding.
    EXPECT_GE(timeline.Duration(), 8.0);
    EXPECT_LE(timeline.Duration(), 8.2);

    EXPECT_EQ(timeline.TimeAt(0), 0.0);
    const MpegFrame& second = timeline.Frames()[1];
    EXPECT_DOUBLE_EQ(timeline.TimeAt(second.offset), second.start);
    EXPECT_DOUBLE_EQ(second.start, double(c.samplesPerFrame) / c.sampleRate);
    EXPECT_DOUBLE_EQ(timeline.TimeAt(file.size()), timeline.Duration());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CasterTimeline,
                         ::testing::Values(TimelineCase{"s44_128.mp3", 1, 3, 44100, 128, 2, 1152},
                                           TimelineCase{"s48_320.mp3", 1, 3, 48000, 320, 2, 1152},
                                           TimelineCase{"m24_64.mp3", 2, 3, 24000, 64, 1, 576},
                                           TimelineCase{"l2_192.mp2", 1, 2, 44100, 192, 2, 1152}));

TEST(CasterTimeline, SyncBytesInsideDataAreNotFrames) {
    std::vector<uint8_t> file = test::ReadFileBytes(test::FixturePath("s44_128.mp3"));
    ASSERT_GT(file.size(), 2000u);
    // Junk ahead of the stream that looks like a header start but is not followed by a frame.
    std::vector<uint8_t> junk = {0xff, 0xfb, 0x90, 0x44, 0x00, 0xff, 0xf3, 0x12};
    junk.insert(junk.end(), file.begin(), file.end());
    MpegTimeline timeline(junk);
    ASSERT_FALSE(timeline.Empty());
    EXPECT_EQ(timeline.Frames()[0].offset, 8u);
    EXPECT_EQ(timeline.TimeAt(3), 0.0);
}

TEST(CasterTimeline, FileWithoutFramesIsEmpty) {
    std::vector<uint8_t> noise(5000, 0x55);
    EXPECT_TRUE(MpegTimeline(noise).Empty());
}

struct OptionsCase {
    std::vector<const char*> args;
    bool ok;
    const char* errorPart; // expected in the message when refused
};

TEST(CasterOptions, AcceptsAndRefuses) {
    const OptionsCase cases[] = {
        {{"f.mp3", "udp://234.1.1.2:10201/"}, true, ""},
        {{"f.mp3", "127.0.0.1:4000"}, true, ""},
        {{"--packet-size", "1024", "f.mp3", "1.2.3.4:5"}, true, ""},
        {{"--packet-size", "1025", "f.mp3", "1.2.3.4:5"}, false, "1024"},
        {{"--packet-size", "0", "f.mp3", "1.2.3.4:5"}, false, "1024"},
        {{"--packet-size", "65507", "f.mp3", "1.2.3.4:5"}, false, "1024"},
        {{"--speed", "0", "f.mp3", "1.2.3.4:5"}, false, "--speed"},
        {{"--ttl", "256", "f.mp3", "1.2.3.4:5"}, false, "--ttl"},
        {{"f.mp3", "udp://234.1.1.2/"}, false, "ADDRESS"},
        {{"f.mp3", "1.2.3.4:70000"}, false, "ADDRESS"},
        {{"f.mp3"}, false, "ADDRESS"},
        {{"--bogus", "f.mp3", "1.2.3.4:5"}, false, "--bogus"},
        {{"--rate-ppm", "-2000", "--jitter", "50", "f.mp3", "1.2.3.4:5"}, true, ""},
        {{"--rate-ppm", "100001", "f.mp3", "1.2.3.4:5"}, false, "--rate-ppm"},
        {{"--rate-ppm", "fast", "f.mp3", "1.2.3.4:5"}, false, "--rate-ppm"},
        {{"--jitter", "-1", "f.mp3", "1.2.3.4:5"}, false, "--jitter"},
        {{"--jitter", "5001", "f.mp3", "1.2.3.4:5"}, false, "--jitter"},
        {{"--jitter"}, false, "--jitter"},
    };
    for (const OptionsCase& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("caster.exe")};
        std::string line;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            line += std::string(" ") + a;
        }
        CasterOptions options;
        std::string error;
        bool ok = ParseCasterOptions(static_cast<int>(argv.size()), argv.data(), options, error);
        EXPECT_EQ(ok, c.ok) << line << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << line << ": " << error;
        }
    }
    CasterOptions options;
    char* argv[] = {const_cast<char*>("caster.exe"), const_cast<char*>("--speed"),
                    const_cast<char*>("2.5"),        const_cast<char*>("--loop"),
                    const_cast<char*>("--ttl"),      const_cast<char*>("0"),
                    const_cast<char*>("a.mp3"),      const_cast<char*>("udp://239.0.0.9:26001/")};
    std::string error;
    ASSERT_TRUE(ParseCasterOptions(8, argv, options, error)) << error;
    EXPECT_EQ(options.speed, 2.5);
    EXPECT_TRUE(options.loop);
    EXPECT_EQ(options.ttl, 0);
    EXPECT_EQ(options.file, "a.mp3");
    EXPECT_EQ(options.host, "239.0.0.9");
    EXPECT_EQ(options.port, 26001);
}

// caster.exe with options, sending the fixture (a name in the fixture folder) to destination.
std::string CasterCommand(const std::string& options, const char* fixture,
                          const std::string& destination) {
    return "\"" + test::BinPath("caster.exe") + "\" " + options + " \"" +
           test::FixturePath(fixture) + "\" " + destination;
}

TEST(CasterProcess, RefusesOversizedPacketsWithAClearMessage) {
    const ToolRun run =
        RunToEnd(CasterCommand("--packet-size 1025", "s44_128.mp3", "127.0.0.1:26000"),
                 "caster-refuse.txt", 20000);
    ASSERT_TRUE(run.started);
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.code, -1) << "caster did not end";
    EXPECT_NE(run.output.find("--packet-size"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1024"), std::string::npos) << run.output;
}

// Into a file caster.exe writes plain lines, never a line redrawn in place: what it sends, and
// what it has sent when it ends.
TEST(CasterProcess, WritesPlainLinesIntoAFile) {
    const ToolRun run =
        RunToEnd(CasterCommand("--ttl 0 --speed 8", "m24_64.mp3", "127.0.0.1:26014"),
                 "caster-lines.txt", 30000);
    ASSERT_TRUE(run.started);
    const std::string& text = run.output;
    EXPECT_EQ(run.code, 0) << text;
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "an unended line: " << text.substr(at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_EQ(lines[0].rfind("caster: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("-> 127.0.0.1:26014"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("caster: sent ", 0), 0u) << lines[1];
    // Text mode ends a line with a carriage return and a line feed; no other carriage return.
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
}

struct WireCase {
    const char* fixture;
    const char* group; // null: unicast to 127.0.0.1
    int port;
    int packetSize;
};

class CasterWire : public ::testing::TestWithParam<WireCase> {};

// What arrives is the file itself, cut into packet-size datagrams, in order, and spread over
// the stream's duration divided by the speed.
TEST_P(CasterWire, SendsTheFileUnchangedInOrder) {
    const WireCase& c = GetParam();
    const double speed = 8;
    std::vector<uint8_t> file = test::ReadFileBytes(test::FixturePath(c.fixture));
    ASSERT_FALSE(file.empty());
    double duration = MpegTimeline(file).Duration();

    test::UdpReceiver receiver(c.port, c.group);
    ASSERT_TRUE(receiver.IsOpen());
    std::string destination =
        std::string(c.group ? c.group : "127.0.0.1") + ":" + std::to_string(c.port);
    ChildProcess caster;
    ASSERT_TRUE(caster.Start(
        CasterCommand("--quiet --ttl 0 --speed 8 --packet-size " + std::to_string(c.packetSize),
                      c.fixture, destination)));

    std::vector<uint8_t> received;
    std::vector<int> sizes;
    DWORD first = 0, last = 0;
    std::vector<uint8_t> buffer(2048);
    DWORD deadline = GetTickCount() + 30000;
    while (GetTickCount() < deadline) {
        int n = receiver.Receive(buffer.data(), static_cast<int>(buffer.size()), 1000);
        if (n < 0) {
            if (!caster.Running())
                break;
            continue;
        }
        last = GetTickCount();
        if (sizes.empty())
            first = last;
        sizes.push_back(n);
        received.insert(received.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(caster.Wait(5000), 0);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(received.size(), file.size());
    EXPECT_TRUE(received == file) << "the bytes differ or arrived out of order";
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        ASSERT_EQ(sizes[i], c.packetSize) << "datagram " << i;
    EXPECT_LE(sizes.back(), c.packetSize);
    // Paced, not sent in one burst.
    EXPECT_GE((last - first) / 1000.0, 0.8 * duration / speed);
}

INSTANTIATE_TEST_SUITE_P(Cases, CasterWire,
                         ::testing::Values(WireCase{"s44_128.mp3", "234.1.1.2", 26010, 1024},
                                           WireCase{"s48_320.mp3", nullptr, 26011, 1024},
                                           WireCase{"m24_64.mp3", "234.1.1.2", 26012, 417},
                                           WireCase{"m24_64.mp3", nullptr, 26013, 100}));

} // namespace
