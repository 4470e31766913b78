// The console host's own parts: its WAV output behaves like a sound device with a two-second
// buffer, its records feed the level meter safely and hold the plug-in to the host's rules, and
// its command line. Then player.exe with a DSP, playing a stream that caster.exe sends.
#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "HostServices.h"
#include "PcmSegments.h"
#include "PlayerOptions.h"
#include "IReceptionOptions.h"
#include "StatusLine.h"
#include "WavFile.h"
#include "WavOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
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

// Paused, the device plays nothing: its clock and its room stand still. A Flush drops what has
// not played, from the file too, and starts both clocks again at the time given; what is written
// next follows the cut.
TEST(WavOutput, PauseHoldsTheClockAndFlushDropsWhatHasNotPlayed) {
    std::string path = TempPath("pause.wav");
    WavOutput out(path);
    ASSERT_EQ(out.Open(rate, channels, 16), 2000);
    std::vector<char> before(size_t(MsToBytes(1000)), 1);
    ASSERT_EQ(out.Write(before.data(), int(before.size())), 0);
    Sleep(200);
    EXPECT_EQ(out.Pause(1), 0);
    const int played = out.GetOutputTime(), room = out.CanWrite();
    EXPECT_GE(played, 150);
    EXPECT_LE(played, 900);
    Sleep(300);
    EXPECT_EQ(out.GetOutputTime(), played) << "no time plays while paused";
    EXPECT_EQ(out.CanWrite(), room) << "nothing is taken from the buffer while paused";
    EXPECT_EQ(out.IsPlaying(), 1);

    out.Flush(played);
    EXPECT_EQ(out.GetOutputTime(), played);
    EXPECT_EQ(out.GetWrittenTime(), played);
    EXPECT_EQ(out.IsPlaying(), 0) << "nothing is left to play";
    EXPECT_EQ(out.Pause(0), 1);
    std::vector<char> after(size_t(MsToBytes(500)), 2);
    ASSERT_EQ(out.Write(after.data(), int(after.size())), 0);
    out.Close();

    WavFile w = ReadWav(path);
    DeleteFileA(path.c_str());
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(w.dataSize, w.data.size());
    size_t kept = 0;
    while (kept < w.data.size() && w.data[kept] == 1)
        ++kept;
    EXPECT_EQ(kept % 4, 0u) << "cut between frames";
    EXPECT_NEAR(double(kept), double(MsToBytes(played)), double(MsToBytes(1)) + 4)
        << "the file keeps what had played";
    ASSERT_EQ(w.data.size(), kept + after.size());
    for (size_t i = kept; i < w.data.size(); ++i)
        ASSERT_EQ(w.data[i], 2) << i;
}

// The plug-in reopens the output when it rebuilds its decoder: at the same format the audio goes
// on in the same file, at another one it starts the next part beside it.
TEST(WavOutput, AReopenGoesOnInTheFileOrStartsTheNextPartAtANewFormat) {
    const std::string path = TempPath("parts.wav");
    const std::string second = WavOutput::PartPath(path, 2);
    WavOutput out(path);
    auto write = [&](size_t bytes, char value) {
        std::vector<char> block(bytes, value);
        ASSERT_EQ(out.Write(block.data(), int(block.size())), 0);
    };
    ASSERT_EQ(out.Open(rate, channels, 16), 2000);
    write(1000, 1);
    out.Close();
    ASSERT_EQ(out.Open(rate, channels, 16), 2000);
    write(500, 2);
    ASSERT_EQ(out.Open(48000, channels, 16), 2000);
    write(400, 3);
    out.Close();

    const WavFile first = ReadWav(path), next = ReadWav(second);
    DeleteFileA(path.c_str());
    DeleteFileA(second.c_str());
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.sampleRate, rate);
    std::vector<uint8_t> expected(1000, 1);
    expected.insert(expected.end(), 500, 2);
    EXPECT_EQ(first.dataSize, expected.size());
    EXPECT_TRUE(first.data == expected);
    ASSERT_TRUE(next.valid);
    EXPECT_EQ(next.sampleRate, 48000);
    EXPECT_TRUE(next.data == std::vector<uint8_t>(400, 3));
}

// Opened at 24 bits, the file is a WAVE_FORMAT_EXTENSIBLE one of 24-bit PCM, as Windows writes
// it; a reopen at the same format goes on after its longer header, a Flush cuts between 6-byte
// frames, and a reopen at 16 bits starts a plain part.
TEST(WavOutput, TwentyFourBitsGoToAnExtensibleFile) {
    const std::string path = TempPath("deep.wav");
    const std::string second = WavOutput::PartPath(path, 2);
    WavOutput out(path);
    std::vector<char> sent;
    auto write = [&](size_t bytes) {
        std::vector<char> block(bytes);
        for (size_t i = 0; i < bytes; ++i)
            block[i] = char(sent.size() + i * 3);
        ASSERT_EQ(out.Write(block.data(), int(block.size())), 0);
        sent.insert(sent.end(), block.begin(), block.end());
    };
    ASSERT_EQ(out.Open(48000, 2, 24), 2000);
    write(6000);
    out.Close();
    ASSERT_EQ(out.Open(48000, 2, 24), 2000);
    write(3456);
    // Nothing has played yet: the Flush cuts all but what played (none) and keeps frames whole.
    out.Flush(0);
    const WavFile cut = ReadWav(path);
    write(600);
    ASSERT_EQ(out.Open(48000, 2, 16), 2000);
    out.Close();

    const WavFile deep = ReadWav(path), plain = ReadWav(second);
    DeleteFileA(path.c_str());
    DeleteFileA(second.c_str());
    ASSERT_TRUE(deep.valid);
    EXPECT_EQ(deep.format, 0xfffe);
    EXPECT_EQ(deep.sampleRate, 48000);
    EXPECT_EQ(deep.channels, 2);
    EXPECT_EQ(deep.bits, 24);
    EXPECT_EQ(deep.validBits, 24);
    EXPECT_EQ(deep.channelMask, 3u);
    EXPECT_TRUE(deep.pcmSubFormat);
    EXPECT_EQ(deep.dataSize, deep.data.size());
    EXPECT_EQ(deep.data.size() % 6, 0u) << "whole frames";
    // What played before the Flush stays, then the write after it.
    ASSERT_GE(deep.data.size(), 6000u + 600u);
    EXPECT_TRUE(std::equal(deep.data.begin(), deep.data.begin() + 6000, sent.begin(),
                           [](uint8_t a, char b) { return a == uint8_t(b); }));
    EXPECT_TRUE(std::equal(deep.data.end() - 600, deep.data.end(), sent.end() - 600,
                           [](uint8_t a, char b) { return a == uint8_t(b); }));
    ASSERT_TRUE(plain.valid);
    EXPECT_EQ(plain.format, 1);
    EXPECT_EQ(plain.bits, 16);
}

TEST(WavOutput, PartsAreNamedBeforeTheExtension) {
    EXPECT_EQ(WavOutput::PartPath("out.wav", 1), "out.wav");
    EXPECT_EQ(WavOutput::PartPath("out.wav", 2), "out-2.wav");
    EXPECT_EQ(WavOutput::PartPath("Z:\\a.b\\out", 3), "Z:\\a.b\\out-3");
    EXPECT_EQ(WavOutput::PartPath("Z:/music/live.take.wav", 2), "Z:/music/live.take-2.wav");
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

// Told to take at most 16 bits, the host refuses a 24-bit Open before the output sees it, as an
// output set to 16 bits does, and takes the 16-bit Open that follows. A 24-bit stream's 16-bit
// visualisation copy moves the meter, though the Write never names it.
TEST(HostServices, AnOutputOf16BitsRefuses24) {
    In_Module module = {};
    std::string path = TempPath("sixteen.wav");
    WavOutput out(path);
    HostServices& host = HostServices::Instance();
    host.Attach(&module, nullptr, nullptr, &out);
    host.SetMaxBits(16);
    const int refused = host.refusedOpens, opened = host.opens;
    EXPECT_LT(module.outMod->Open(48000, 2, 24, -1, -1), 0);
    EXPECT_EQ(host.refusedOpens, refused + 1);
    EXPECT_EQ(host.opens, opened);
    ASSERT_GE(module.outMod->Open(48000, 2, 16, -1, -1), 0);
    EXPECT_EQ(host.GetOutputFormat().bitsPerSample, 16);
    module.outMod->Close();
    host.SetMaxBits(24);
    ASSERT_GE(module.outMod->Open(48000, 2, 24, -1, -1), 0);
    EXPECT_EQ(host.GetOutputFormat().bitsPerSample, 24);
    int left = 0, right = 0;
    host.TakeLevels(left, right);
    std::vector<int16_t> copy(2 * visBlockFrames, 0);
    copy[10] = 1234;
    copy[11] = -4321;
    module.SAAddPCMData(copy.data(), 2, 16, 0);
    std::vector<char> written(visBlockFrames * 6, 0);
    module.outMod->Write(written.data(), int(written.size()));
    host.TakeLevels(left, right);
    EXPECT_EQ(left, 1234);
    EXPECT_EQ(right, 4321);
    module.outMod->Close();
    DeleteFileA(path.c_str());
}

// An output whose room the test sets.
class RoomOutput : public Output {
public:
    int Open(int, int, int) override { return 0; }
    void Close() override {}
    int Write(const char*, int) override { return 0; }
    int CanWrite() override { return room; }
    int IsPlaying() override { return 0; }
    int Pause(int) override { return 0; }
    void SetVolume(int) override {}
    void SetPan(int) override {}
    void Flush(int) override {}
    int GetOutputTime() override { return 0; }
    int GetWrittenTime() override { return 0; }
    const char* Name() const override { return "room"; }

    int room = 1 << 20;
};

// What a plug-in does that the host's rules forbid, each reported with what it did; what they
// allow (one block of 576 frames after CanWrite, or what the DSP made of it, while the output
// plays) is not.
TEST(HostServices, ReportsEveryBreachOfTheHostsRules) {
    const int blockBytes = visBlockFrames * channels * 2;
    std::vector<int16_t> block(2 * visBlockFrames * channels, 100);
    char* data = reinterpret_cast<char*>(block.data());
    struct Case {
        const char* name;
        HostDsp dsp;
        std::function<void(In_Module&, RoomOutput&)> act;
        const char* breach; // in the report; null: none
    };
    const Case cases[] = {
        {"a block within room", HostDsp::None,
         [&](In_Module& m, RoomOutput&) {
             m.VSASetInfo(rate, channels);
             m.outMod->CanWrite();
             m.outMod->Write(data, blockBytes);
         },
         nullptr},
        {"a stretched block", HostDsp::Stretch,
         [&](In_Module& m, RoomOutput&) {
             m.outMod->CanWrite();
             int frames = m.dsp_dosamples(block.data(), visBlockFrames, 16, channels, rate);
             m.outMod->Write(data, frames * channels * 2);
         },
         nullptr},
        {"VSASetInfo(channels, rate)", HostDsp::None,
         [&](In_Module& m, RoomOutput&) { m.VSASetInfo(channels, rate); }, "VSASetInfo(2, 44100)"},
        {"a decoded sample whole", HostDsp::None,
         [&](In_Module& m, RoomOutput&) {
             std::vector<char> sample(9216);
             m.outMod->CanWrite();
             m.outMod->Write(sample.data(), 9216);
         },
         "over the 8192"},
        {"more than CanWrite answered", HostDsp::None,
         [&](In_Module& m, RoomOutput& out) {
             out.room = 1000;
             m.outMod->CanWrite();
             m.outMod->Write(data, blockBytes);
         },
         "where CanWrite answered 1000"},
        {"a part block", HostDsp::None,
         [&](In_Module& m, RoomOutput&) {
             m.outMod->CanWrite();
             m.outMod->Write(data, 1000);
         },
         "not one block of 2304"},
        {"an empty Write", HostDsp::None,
         [&](In_Module& m, RoomOutput&) {
             m.outMod->CanWrite();
             m.outMod->Write(data, 0);
         },
         "a Write of 0 bytes"},
        {"a Write while the output is paused", HostDsp::None,
         [&](In_Module& m, RoomOutput&) {
             m.outMod->Pause(1);
             m.outMod->CanWrite();
             m.outMod->Write(data, blockBytes);
         },
         "a Write of 2304 bytes while the output is paused"},
        {"a Write once the output plays again", HostDsp::None,
         [&](In_Module& m, RoomOutput&) {
             m.outMod->Pause(1);
             m.outMod->Flush(0);
             m.outMod->Pause(0);
             m.outMod->CanWrite();
             m.outMod->Write(data, blockBytes);
         },
         nullptr},
        {"a Write after the output opened again", HostDsp::None,
         [&](In_Module& m, RoomOutput&) {
             m.outMod->Pause(1);
             m.outMod->Close();
             m.outMod->Open(rate, channels, 16, -1, -1);
             m.outMod->CanWrite();
             m.outMod->Write(data, blockBytes);
         },
         nullptr},
        {"a DSP handed a whole sample", HostDsp::Gain,
         [&](In_Module& m, RoomOutput&) {
             std::vector<int16_t> sample(2 * 1152 * channels);
             m.dsp_dosamples(sample.data(), 1152, 16, channels, rate);
         },
         "handed 1152 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        In_Module module = {};
        RoomOutput out;
        HostServices& host = HostServices::Instance();
        host.Attach(&module, nullptr, nullptr, &out);
        host.SetDsp(c.dsp);
        ASSERT_GE(module.outMod->Open(rate, channels, 16, -1, -1), 0);
        EXPECT_EQ(module.dsp_isactive() != 0, c.dsp != HostDsp::None);
        c.act(module, out);
        std::vector<std::string> breaches = host.Breaches();
        std::string report;
        for (const std::string& b : breaches)
            report += b + "\n";
        if (!c.breach)
            EXPECT_TRUE(breaches.empty()) << report;
        else
            EXPECT_NE(report.find(c.breach), std::string::npos) << report;
        host.SetDsp(HostDsp::None);
    }
}

// The host's DSPs on a block: the gain halves every sample, the stretch plays every frame twice.
TEST(HostServices, DspsHalveOrStretchTheBlock) {
    In_Module module = {};
    RoomOutput out;
    HostServices& host = HostServices::Instance();
    host.Attach(&module, nullptr, nullptr, &out);
    std::vector<int16_t> block(2 * visBlockFrames * channels, 0);
    for (int i = 0; i < visBlockFrames * channels; ++i)
        block[size_t(i)] = int16_t(i % 2 ? -i : i);
    const std::vector<int16_t> original = block;

    host.SetDsp(HostDsp::Gain);
    EXPECT_EQ(module.dsp_dosamples(block.data(), visBlockFrames, 16, channels, rate),
              visBlockFrames);
    for (int i = 0; i < visBlockFrames * channels; ++i)
        ASSERT_EQ(block[size_t(i)], original[size_t(i)] / 2) << i;

    block = original;
    host.SetDsp(HostDsp::Stretch);
    EXPECT_EQ(module.dsp_dosamples(block.data(), visBlockFrames, 16, channels, rate),
              2 * visBlockFrames);
    for (int f = 0; f < 2 * visBlockFrames; ++f)
        for (int c = 0; c < channels; ++c)
            ASSERT_EQ(block[size_t(f * channels + c)], original[size_t(f / 2 * channels + c)]) << f;
    host.SetDsp(HostDsp::None);
}

void ExpectStatusEndsWith(const StatusView& view, const std::string& tail) {
    const std::string line = FormatStatus(view);
    ASSERT_GE(line.size(), tail.size()) << line;
    EXPECT_EQ(tail, line.substr(line.size() - tail.size())) << line;
}

// A variable bit rate reads 0 until its average is known: the line says so rather than
// "0 kbit/s".
TEST(StatusLine, TellsARateStillAveraged) {
    StatusView view;
    view.address = "udp://234.1.1.2:10201/";
    view.info.known = true;
    view.info.kHz = 44;
    view.info.channels = 2;
    EXPECT_NE(FormatStatus(view).find("  rate averaging, 44 kHz, stereo  "), std::string::npos)
        << FormatStatus(view);
    view.info.kbps = 147;
    EXPECT_NE(FormatStatus(view).find("  147 kbit/s, 44 kHz, stereo  "), std::string::npos)
        << FormatStatus(view);
    // A PCM stream by the format its source names.
    view.stream = "L24 48 kHz 2 ch";
    EXPECT_NE(FormatStatus(view).find("  L24 48 kHz 2 ch  "), std::string::npos)
        << FormatStatus(view);
}

// The source's codec heads the stream's info once the status export tells it.
TEST(StatusLine, NamesTheCodec) {
    StatusView view;
    view.address = "udp://234.1.1.2:10201/";
    view.info = {64, 48, 2, true};
    view.codec = "HE-AAC v2";
    EXPECT_NE(FormatStatus(view).find("/  HE-AAC v2, 64 kbit/s, 48 kHz, stereo  "),
              std::string::npos)
        << FormatStatus(view);
}

// The reception's part of the status line: only a silence of its own or a re-join is worth
// the words.
TEST(StatusLine, ShowsASilentOrRejoinedReception) {
    struct Case {
        bool hasReception;
        int seconds, rejoins;
        const char* tail; // what the line ends with
    };
    const Case cases[] = {
        {true, 12, 1, "  no data 12 s, re-joined 1x"},
        {true, 3, 0, "  no data 3 s"},
        {true, 0, 2, "  re-joined 2x"},
        {true, 1, 0, "]"},
        {true, -1, 0, "]"},
        {false, 12, 1, "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        StatusView view;
        view.address = "udp://234.1.1.2:10201/";
        view.hasReception = c.hasReception;
        view.secondsSinceDatagram = c.seconds;
        view.rejoins = c.rejoins;
        ExpectStatusEndsWith(view, c.tail);
    }
    // A plug-in that plays nothing answers no reception; a module without the export neither.
    StatusView view;
    view.hasReception = true;
    HMODULE plugin = LoadLibraryA(test::BinPath("in_ravel.dll").c_str());
    ASSERT_NE(nullptr, plugin);
    ASSERT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(plugin, ReceptionStatusExport)));
    ReadReceptionStatus(plugin, view);
    EXPECT_FALSE(view.hasReception);
    FreeLibrary(plugin);
    view.hasReception = true;
    ReadReceptionStatus(GetModuleHandleA("kernel32.dll"), view);
    EXPECT_FALSE(view.hasReception);
}

// The queue's part: once the source has a mark, the level against it, the drops, the refills
// and the drift correction close the line.
TEST(StatusLine, ShowsTheQueueOnceItHasAMark) {
    const struct {
        bool hasReception;
        int level, mark, drops, refills, ppm;
        const char* tail;
    } cases[] = {
        {true, 2950, 3000, 0, 1, -480, "]  queue 2950/3000 ms, 0 drops, 1 refills, drift -480 ppm"},
        {true, 0, 300, 2, 0, 0, "]  queue 0/300 ms, 2 drops, 0 refills, drift +0 ppm"},
        {true, 100, 0, 0, 0, 0, "]"},
        {false, 2950, 3000, 0, 0, 0, "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        StatusView view;
        view.address = "udp://234.1.1.2:10201/";
        view.hasReception = c.hasReception;
        view.queueLevelMs = c.level;
        view.markMs = c.mark;
        view.drops = c.drops;
        view.refills = c.refills;
        view.correctionPpm = c.ppm;
        ExpectStatusEndsWith(view, c.tail);
    }
    // A transport stream's service follows the address.
    StatusView named;
    named.address = "udp://234.1.1.2:10201/";
    named.service = "Lumacast fixture";
    EXPECT_EQ(0u, FormatStatus(named).find("udp://234.1.1.2:10201/  \"Lumacast fixture\"  "))
        << FormatStatus(named);
}

// The datagram counts follow the reception's part, when there are any; the plug-in answers none
// while it plays nothing.
TEST(StatusLine, ShowsTheDatagramCounts) {
    StatusView view;
    view.address = "udp://234.1.1.2:10201/";
    view.hasReception = true;
    view.counts = "2 lost, 14 reordered, 1 duplicate, 0 recovered, jitter 3.1 ms";
    ExpectStatusEndsWith(view, "]  2 lost, 14 reordered, 1 duplicate, 0 recovered, jitter 3.1 ms");
    HMODULE plugin = LoadLibraryA(test::BinPath("in_ravel.dll").c_str());
    ASSERT_NE(nullptr, plugin);
    auto entry = reinterpret_cast<ReceptionCountsEntry>(
        reinterpret_cast<void*>(GetProcAddress(plugin, ReceptionCountsExport)));
    ASSERT_NE(nullptr, entry);
    ReceptionCounts counts = {};
    EXPECT_EQ(0, entry(&counts));
    EXPECT_EQ(0, entry(nullptr));
    FreeLibrary(plugin);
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
        {{"--dsp", "gain", "udp://h:1/"}, true},
        {{"--dsp", "stretch", "udp://h:1/"}, true},
        {{"--dsp", "echo", "udp://h:1/"}, false},
        {{"--dsp"}, false},
        {{"--clock-ppm", "-2000", "udp://h:1/"}, true},
        {{"--clock-ppm", "500", "--output", "wav", "udp://h:1/"}, true},
        {{"--clock-ppm", "500", "--output", "null", "udp://h:1/"}, false},
        {{"--clock-ppm", "100001", "udp://h:1/"}, false},
        {{"--clock-ppm", "5x", "udp://h:1/"}, false},
        {{"--clock-ppm"}, false},
        {{"--max-bits", "16", "udp://h:1/"}, true},
        {{"--max-bits", "24", "--output", "device", "udp://h:1/"}, true},
        {{"--max-bits", "20", "udp://h:1/"}, false},
        {{"--max-bits", "32", "udp://h:1/"}, false},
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
    EXPECT_EQ(defaults.dsp, "");
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// player.exe plays a stream that caster.exe sends through the plug-in, the registered filters
// and the platform's decoder, with its DSP active: the WAV holds the whole stream halved, or
// every frame of it twice. player.exe itself fails the run if the plug-in broke the host's
// rules (a Write over 8192 bytes, not one block of 576 frames, beyond CanWrite; VSASetInfo
// not given the sample rate first).
TEST(PlayerWithDsp, WritesWhatTheDspMadeOfTheWholeStream) {
    struct Case {
        const char* dsp;
        int port;
    };
    const Case cases[] = {{"gain", 26150}, {"stretch", 26151}};
    const char group[] = "234.1.1.2";
    const int tolerance = 4, frame = 1152;
    std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath("s44_128.raw"));
    ASSERT_FALSE(ref.empty());
    // Both runs at once, each on its own port: each lasts as long as its stream.
    ChildProcess players[2], casters[2];
    auto address = [&](const Case& c) {
        return "udp://" + std::string(group) + ":" + std::to_string(c.port) + "/";
    };
    auto path = [](const Case& c, const char* ending) {
        return TempPath(std::string("dsp_") + c.dsp + ending);
    };
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(players[i].Start(Quoted(test::BinPath("player.exe")) +
                                         " --quiet --idle 5 --dsp " + c.dsp + " --wav " +
                                         Quoted(path(c, ".wav")) + " " + address(c),
                                     path(c, ".log")));
    }
    for (size_t i = 0; i < 2; ++i) {
        // Sent once the player listens, so that it hears the stream from its first byte.
        ASSERT_TRUE(WaitForListener(cases[i].port, group, 20000)) << "player.exe never listened";
        ASSERT_TRUE(casters[i].Start(Quoted(test::BinPath("caster.exe")) + " --quiet --ttl 0 " +
                                     Quoted(test::FixturePath("s44_128.mp3")) + " " +
                                     address(cases[i])));
    }
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.dsp);
        const std::string wavPath = path(c, ".wav"), logPath = path(c, ".log");
        const int code = players[i].Wait(90000);
        EXPECT_EQ(casters[i].Wait(10000), 0);
        const std::string log = test::ReadTextFile(logPath);
        WavFile wav = ReadWav(wavPath);
        DeleteFileA(wavPath.c_str());
        DeleteFileA(logPath.c_str());
        ASSERT_EQ(code, 0) << log;
        int blocks = -1, written = -2;
        const size_t at = log.find("player: dsp ");
        ASSERT_NE(at, std::string::npos) << log;
        char name[16] = {};
        ASSERT_EQ(sscanf(log.c_str() + at, "player: dsp %15s applied to %d blocks", name, &blocks),
                  2)
            << log;
        const size_t w = log.find("blocks written");
        ASSERT_NE(w, std::string::npos) << log;
        sscanf(log.c_str() + log.rfind("player: ", w), "player: %d blocks written", &written);
        EXPECT_EQ(blocks, written) << "every block through the DSP";
        ASSERT_TRUE(wav.valid) << log;

        std::vector<int16_t> got = wav.Samples();
        std::vector<int16_t> expected = ref;
        if (std::string(c.dsp) == "stretch") {
            ASSERT_EQ(wav.data.size() % size_t(4 * visBlockFrames * channels), 0u)
                << "stretched blocks";
            std::vector<int16_t> once;
            for (size_t f = 0; f + 2 * channels <= got.size(); f += 2 * channels) {
                for (int k = 0; k < channels; ++k)
                    ASSERT_EQ(got[f + size_t(k)], got[f + size_t(channels + k)]) << f / channels;
                once.insert(once.end(), got.begin() + long(f), got.begin() + long(f) + channels);
            }
            got = once;
        } else {
            ASSERT_EQ(wav.data.size() % size_t(2 * visBlockFrames * channels), 0u) << "blocks";
            for (int16_t& r : expected)
                r = int16_t(r / 2);
        }
        // One stretch of the reference from near its start to its end, as without a DSP.
        std::vector<PcmSegment> segments =
            FindSegments(got, expected, channels, tolerance, rate / 10);
        std::string picture = Describe(segments, rate);
        ASSERT_EQ(segments.size(), 1u) << picture;
        EXPECT_LE(segments[0].gotStart, rate / 4) << picture;
        EXPECT_LE(segments[0].refStart, rate / 2) << picture;
        EXPECT_GE(segments[0].refStart + segments[0].frames,
                  long(ref.size() / channels) - 2 * frame)
            << picture;
    }
}

// A carriage return that does not end a line: a redraw in place.
bool HasLoneCarriageReturn(const std::string& log) {
    for (size_t at = log.find('\r'); at != std::string::npos; at = log.find('\r', at + 1))
        if (at + 1 == log.size() || log[at + 1] != '\n')
            return true;
    return false;
}

// The status lines in player.exe's log (those that begin with the address), each with its end.
std::vector<std::string> StatusLines(const std::string& log, const std::string& address) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        if (log.compare(at, address.size() + 2, address + "  ") == 0)
            lines.push_back(log.substr(at, end - at));
        at = end;
    }
    return lines;
}

// player.exe's stop conditions, each with the reason it gives: the requested seconds of audio
// played (with the status line written, the stream sent on in a loop), or no audio for the idle
// limit (longer than the source's first refill) once a single play of the stream has ended.
TEST(PlayerStops, AfterTheSecondsPlayedOrWhenAudioStopsComing) {
    struct Case {
        const char* name;
        const char* options;
        const char* casterOptions;
        const char* reason;
        bool status;
    };
    const Case cases[] = {
        {"seconds", "--seconds 10", "--loop", "the requested seconds have played", true},
        {"idle", "--quiet --idle 5", "", "no more audio came", false},
    };
    const char group[] = "234.1.1.2";
    const int ports[] = {26152, 26153};
    ChildProcess players[2], casters[2];
    auto address = [&](size_t i) {
        return "udp://" + std::string(group) + ":" + std::to_string(ports[i]) + "/";
    };
    auto path = [&](size_t i, const char* ending) {
        return TempPath(std::string("stops_") + cases[i].name + ending);
    };
    for (size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(players[i].Start(Quoted(test::BinPath("player.exe")) + " " + cases[i].options +
                                         " --wav " + Quoted(path(i, ".wav")) + " " + address(i),
                                     path(i, ".log")));
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(WaitForListener(ports[i], group, 20000)) << "player.exe never listened";
        ASSERT_TRUE(casters[i].Start(Quoted(test::BinPath("caster.exe")) + " --quiet --ttl 0 " +
                                     cases[i].casterOptions + " " +
                                     Quoted(test::FixturePath("s44_128.mp3")) + " " + address(i)));
    }
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int code = players[i].Wait(90000);
        // The looping caster runs until it is ended here.
        casters[i].Wait(c.casterOptions[0] ? 0 : 10000);
        const std::string log = test::ReadTextFile(path(i, ".log"));
        DeleteFileA(path(i, ".wav").c_str());
        DeleteFileA(path(i, ".log").c_str());
        EXPECT_EQ(code, 0) << log;
        EXPECT_NE(log.find(std::string("player: stopped: ") + c.reason), std::string::npos) << log;
        double played = -1;
        const size_t at = log.find("player: played ");
        ASSERT_NE(at, std::string::npos) << log;
        ASSERT_EQ(sscanf(log.c_str() + at, "player: played %lf", &played), 1) << log;
        // Into a file the status line is never redrawn in place: no carriage return but those of
        // text mode's line ends, and a plain line every few seconds (at the start, every 5 s, at
        // the stop).
        EXPECT_FALSE(HasLoneCarriageReturn(log)) << log;
        const std::vector<std::string> lines = StatusLines(log, address(i));
        if (c.status) {
            EXPECT_GE(played, 10.0) << log;
            bool withInfo = false;
            for (const std::string& line : lines)
                withInfo |=
                    line.rfind(address(i) + "  MPEG-1 Layer III, 128 kbit/s, 44 kHz, stereo  0:",
                               0) == 0;
            EXPECT_TRUE(withInfo) << log;
            EXPECT_GE(lines.size(), 2u) << log;
            EXPECT_LE(lines.size(), 4u) << log;
            for (const std::string& line : lines)
                EXPECT_EQ(line.back(), '\n') << line;
        } else {
            EXPECT_TRUE(lines.empty()) << log;
            // The whole 8 s stream played before the idle limit.
            EXPECT_GE(played, 7.0) << log;
            EXPECT_EQ(log.find("\r" + address(i) + "  "), std::string::npos) << log;
        }
    }
}

} // namespace
