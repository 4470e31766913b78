// The console host's own parts: its WAV output behaves like a sound device with a two-second
// buffer, its records feed the level meter safely, and its command line.
#include "support.h"

#include "ChildProcess.h"
#include "HostServices.h"
#include "PlayerOptions.h"
#include "WavFile.h"
#include "WavOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const int rate = 44100, channels = 2, bytesPerSecond = rate * channels * 2;

int MsToBytes(int ms) {
    return int(static_cast<long long>(bytesPerSecond) * ms / 1000);
}

TEST(WavOutput, BuffersTwoSecondsThatPlayOutInRealTime) {
    std::string path = TempPath("buffer.wav");
    WavOutput out(path);
    ASSERT_EQ(out.Open(rate, channels, 16), 2000);
    EXPECT_EQ(out.CanWrite(), MsToBytes(2000));
    std::vector<char> block(size_t(MsToBytes(2000)), 1);
    ASSERT_EQ(out.Write(block.data(), int(block.size())), 0);
    EXPECT_LT(out.CanWrite(), MsToBytes(100)) << "a full buffer has no room";
    EXPECT_EQ(out.GetWrittenTime(), 2000);
    Sleep(400);
    // The device plays on: room and output time follow the clock.
    int room = out.CanWrite(), played = out.GetOutputTime();
    EXPECT_GE(room, MsToBytes(300));
    EXPECT_LE(room, MsToBytes(1500));
    EXPECT_GE(played, 300);
    EXPECT_LE(played, 1500);
    EXPECT_EQ(out.IsPlaying(), 1);
    out.Close();
    DeleteFileA(path.c_str());
}

TEST(WavOutput, OutputTimeStopsAtAnUnderrun) {
    std::string path = TempPath("underrun.wav");
    WavOutput out(path);
    ASSERT_GE(out.Open(rate, channels, 16), 0);
    std::vector<char> block(size_t(MsToBytes(100)), 0);
    out.Write(block.data(), int(block.size()));
    Sleep(300);
    EXPECT_EQ(out.GetOutputTime(), 100);
    EXPECT_EQ(out.IsPlaying(), 0);
    EXPECT_EQ(out.CanWrite(), MsToBytes(2000));
    out.Close();
    DeleteFileA(path.c_str());
}

TEST(WavOutput, FileHoldsEveryByteWrittenFromAnotherThread) {
    std::string path = TempPath("threads.wav");
    WavOutput out(path);
    EXPECT_EQ(out.Open(8000, 1, 16), 2000);
    // A streaming thread writes 2.5 s in blocks as room allows while this thread asks the
    // time, as the plug-in and the player do.
    std::vector<char> expected;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i) {
            std::vector<char> block(800);
            for (size_t j = 0; j < block.size(); ++j)
                block[j] = char(i * 7 + j);
            DWORD start = GetTickCount();
            while (out.CanWrite() < int(block.size()) && GetTickCount() - start < 5000)
                Sleep(1);
            out.Write(block.data(), int(block.size()));
            expected.insert(expected.end(), block.begin(), block.end());
        }
        done = true;
    });
    int last = 0;
    bool monotonic = true;
    while (!done) {
        int t = out.GetOutputTime();
        monotonic = monotonic && t >= last;
        last = t;
        Sleep(1);
    }
    writer.join();
    EXPECT_TRUE(monotonic);
    out.Close();
    WavFile w = ReadWav(path);
    DeleteFileA(path.c_str());
    EXPECT_EQ(w.sampleRate, 8000);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.dataSize, expected.size());
    ASSERT_EQ(w.data.size(), expected.size());
    size_t mismatch = 0;
    while (mismatch < expected.size() && uint8_t(expected[mismatch]) == w.data[mismatch])
        ++mismatch;
    EXPECT_EQ(mismatch, expected.size()) << "first difference at this byte";
}

TEST(WavOutput, RefusesWhatItCannotWrite) {
    WavOutput closed(TempPath("never.wav"));
    closed.Close(); // the plug-in may close without an open
    char byte = 0;
    EXPECT_EQ(closed.Write(&byte, 1), -1);
    EXPECT_EQ(closed.CanWrite(), 0);

    WavOutput out("Z:\\no\\such\\folder\\x.wav");
    EXPECT_EQ(out.Open(rate, channels, 16), -1);
    EXPECT_FALSE(out.Error().empty());
    WavOutput bad(TempPath("bad.wav"));
    EXPECT_EQ(bad.Open(0, 2, 16), -1);
}

// The records the host fills: the meter reads only the block it was fed, and at most the 576
// frames a visualisation takes, since the feed carries no length.
TEST(HostServices, MeterReadsOnlyTheFedBlockWithinItsLength) {
    In_Module module = {};
    std::string path = TempPath("meter.wav");
    WavOutput out(path);
    HostServices& host = HostServices::Instance();
    host.Attach(&module, nullptr, nullptr, &out);
    ASSERT_NE(module.outMod, nullptr);
    ASSERT_GE(module.outMod->Open(rate, channels, 16, -1, -1), 0);
    int left = 0, right = 0;
    host.TakeLevels(left, right);

    std::vector<int16_t> samples(2 * 1152, 0);
    for (size_t i = 0; i < 576; ++i) {
        samples[2 * i] = 1000;
        samples[2 * i + 1] = -2000;
    }
    for (size_t i = 576; i < 1152; ++i)
        samples[2 * i] = 30000; // beyond what the meter reads
    module.SAAddPCMData(samples.data(), 2, 16, 0);
    module.VSAAddPCMData(samples.data(), 2, 16, 0);
    module.outMod->Write(reinterpret_cast<char*>(samples.data()), int(samples.size() * 2));
    host.TakeLevels(left, right);
    EXPECT_EQ(left, 1000);
    EXPECT_EQ(right, 2000);

    // A block shorter than 576 frames is read only as far as it goes.
    std::vector<int16_t> shortBlock = {100, 200, 300, 400};
    shortBlock.resize(2 * 600, 32000);
    module.SAAddPCMData(shortBlock.data(), 2, 16, 0);
    module.outMod->Write(reinterpret_cast<char*>(shortBlock.data()), 8);
    host.TakeLevels(left, right);
    EXPECT_EQ(left, 300);
    EXPECT_EQ(right, 400);

    // A write of a block the visualisation was not fed moves no meter.
    module.outMod->Write(reinterpret_cast<char*>(samples.data()), int(samples.size() * 2));
    host.TakeLevels(left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    module.outMod->Close();
    DeleteFileA(path.c_str());
}

TEST(PlayerOptions, AcceptsAndRefuses) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
    };
    const Case cases[] = {
        {{"udp://234.1.1.2:10201/"}, true},
        {{"--wav", "a.wav", "--seconds", "15", "udp://h:1/"}, true},
        {{"--output", "null", "--pause-at", "2", "--resume-at", "4", "udp://h:1/"}, true},
        {{"--output", "speaker", "udp://h:1/"}, false},
        {{"--resume-at", "4", "udp://h:1/"}, false},
        {{"--pause-at", "4", "--resume-at", "3", "udp://h:1/"}, false},
        {{"--seconds", "-1", "udp://h:1/"}, false},
        {{"--seconds"}, false},
        {{}, false},
        {{"udp://a:1/", "udp://b:1/"}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("player.exe")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        PlayerOptions options;
        std::string error;
        EXPECT_EQ(ParsePlayerOptions(int(argv.size()), argv.data(), options, error), c.ok)
            << (c.args.empty() ? "(none)" : c.args[0]) << ": " << error;
    }
    PlayerOptions defaults;
    char* argv[] = {const_cast<char*>("player.exe"), const_cast<char*>("udp://h:1/")};
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions(2, argv, defaults, error));
    EXPECT_EQ(defaults.output, "wav");
    EXPECT_EQ(defaults.wav, "out.wav");
    EXPECT_EQ(defaults.seconds, 0);
}

} // namespace
