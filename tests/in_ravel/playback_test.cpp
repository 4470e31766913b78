// Plays through real graphs: the registered source and sink filters, the platform's ACM
// wrapper and MP3 codec, datagrams over loopback multicast, and a recording host in place of
// the player. Checks the host contract call by call, and what each failure and each playback
// entry leaves behind.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IReceptionOptions.h"
#include "PluginModule.h"
#include "RecordingHost.h"
#include "StreamSender.h"

namespace {

const char group[] = "234.1.1.2";
// A sample waits this long for room before it is dropped (the plug-in's bound).
constexpr DWORD roomWaitMs = 2000;
constexpr int waitMs = 10000;

std::string Address(const char* server, int port) {
    return "udp://" + std::string(server) + ":" + std::to_string(port) + "/";
}

// True when a socket without SO_REUSEADDR can bind the port: nobody holds it.
bool PortFree(int port) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(s);
    return free;
}

// True when the filter module is loaded and holds no object any more.
bool ModuleIdle(const char* name) {
    HMODULE module = GetModuleHandleA(name);
    if (!module)
        return false;
    using CanUnload = HRESULT(WINAPI*)();
    auto canUnload = reinterpret_cast<CanUnload>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    return canUnload && canUnload() == S_OK;
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugin.Get(), nullptr) << "in_ravel.dll or its export"; }
    void TearDown() override {
        for (const std::string& breach : host.Breaches())
            ADD_FAILURE() << "the plug-in broke the host's rules: " << breach;
    }

    // Streams a fixture to server:port in step with the next Play, speed times faster than
    // real time.
    std::unique_ptr<StreamSender> Send(const char* server, int port,
                                       const char* fixture = "s44_128.mp3",
                                       int bytesPerSecond = 16000, double speed = 4.0) {
        StreamSender::Gates gates{[this] { return host.Count(HostFn::Open) > 0; },
                                  [this] { return host.Count(HostFn::SetInfo) > 0; }};
        auto sender = std::make_unique<StreamSender>(server, port, test::FixturePath(fixture),
                                                     bytesPerSecond, speed, gates);
        EXPECT_TRUE(sender->HasStream()) << fixture;
        return sender;
    }

    bool WaitWrites(int n) {
        return test::WaitFor([&] { return host.Count(HostFn::Write) >= n; }, waitMs);
    }

    PluginModule plugin;
    RecordingHost host{plugin.Get()};
};

// The written bytes as 16-bit samples, from the first fifth of a second on: the stream is
// already on the air when Play starts, so the decode begins with the datagram that revealed it,
// then jumps to what arrived once the graph ran, and the decoder makes a few frames of that cut.
std::vector<int16_t> SamplesAfterTheCut(const std::vector<uint8_t>& bytes, int sampleRate,
                                        int channels, int stretch = 1) {
    const size_t skip = static_cast<size_t>(sampleRate / 5 * channels * stretch);
    std::vector<int16_t> got;
    for (size_t i = skip; 2 * i + 1 < bytes.size(); ++i)
        got.push_back(static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return got;
}

std::vector<int16_t> Reference(const char* fixture) {
    std::string reference = test::FixturePath(fixture);
    reference.replace(reference.size() - 3, 3, "raw");
    return test::ReadPcm16(reference);
}

// The decode matches mpg123's throughout, past the cut.
void ExpectMatch(const std::vector<int16_t>& got, const std::vector<int16_t>& reference,
                 int sampleRate, int channels) {
    test::PcmMatch match = test::ComparePcm(got, reference, channels);
    EXPECT_TRUE(match.aligned);
    EXPECT_LE(match.maxDiff, 2) << "at offset " << match.offset;
    EXPECT_GT(match.framesCompared, static_cast<size_t>(sampleRate / 4));
}

// Blocks written: enough for a second of audio at the highest rate, past the cut.
constexpr int secondOfBlocks = 48000 / visBlockFrames + 20;

struct StreamCase {
    const char* fixture;
    const char* server; // the group, or the sending host for a unicast stream
    int port;
    int bytesPerSecond;
    int sampleRate, channels;
    int kbps, kHz;
    int room; // what CanWrite answers
};

// Everything the player is told, in order, for three stream formats, with an output that never
// has room for more than the most one Write may carry and with one that has plenty; and the
// decoded bytes against mpg123's decode of the same file. Each decoded sample (two or three MP3
// frames) is more than that most, so the PCM must go out in blocks.
TEST_F(Playback, FollowsTheHostContractCallByCall) {
    const StreamCase cases[] = {
        {"s44_128.mp3", group, 25001, 16000, 44100, 2, 128, 44, maxWriteBytes},
        {"s48_320.mp3", "127.0.0.1", 25002, 40000, 48000, 2, 320, 48, 1 << 20},
        {"m24_64.mp3", group, 25003, 8000, 24000, 1, 64, 24, maxWriteBytes},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        host.Clear();
        host.SetRoom(c.room);
        auto sender = Send(c.server, c.port, c.fixture, c.bytesPerSecond);
        ASSERT_EQ(plugin->Play(Address(c.server, c.port).c_str()), 0);
        EXPECT_EQ(plugin->IsPaused(), 0);
        ASSERT_TRUE(WaitWrites(secondOfBlocks)) << "no blocks reached the output";
        EXPECT_FALSE(PortFree(c.port)) << "the source holds its port while it plays";
        plugin->Stop();
        sender.reset();
        EXPECT_EQ(plugin->IsPaused(), 2);

        std::vector<HostCall> calls = host.Calls();
        std::vector<size_t> open = IndexesOf(calls, HostFn::Open);
        std::vector<size_t> init = IndexesOf(calls, HostFn::SAVSAInit);
        std::vector<size_t> info = IndexesOf(calls, HostFn::VSASetInfo);
        std::vector<size_t> volume = IndexesOf(calls, HostFn::SetVolume);
        std::vector<size_t> setInfo = IndexesOf(calls, HostFn::SetInfo);
        std::vector<size_t> canWrite = IndexesOf(calls, HostFn::CanWrite);
        ASSERT_EQ(open.size(), 1u);
        ASSERT_EQ(init.size(), 1u);
        ASSERT_EQ(info.size(), 1u);
        ASSERT_EQ(volume.size(), 1u);
        ASSERT_EQ(setInfo.size(), 1u);
        ASSERT_FALSE(canWrite.empty());
        EXPECT_LT(open[0], init[0]);
        EXPECT_LT(init[0], info[0]);
        EXPECT_LT(info[0], volume[0]);
        EXPECT_LT(volume[0], canWrite[0]) << "set up before the first sample";
        const int* a = calls[open[0]].args;
        EXPECT_EQ(std::vector<int>(a, a + 5),
                  (std::vector<int>{c.sampleRate, c.channels, 16, -1, -1}));
        EXPECT_EQ(calls[init[0]].args[0], host.OpenResult()) << "the latency Open answered";
        EXPECT_EQ(calls[init[0]].args[1], c.sampleRate);
        EXPECT_EQ(calls[info[0]].args[0], c.sampleRate) << "the sample rate comes first";
        EXPECT_EQ(calls[info[0]].args[1], c.channels);
        EXPECT_EQ(calls[volume[0]].args[0], -666);
        a = calls[setInfo[0]].args;
        EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{c.kbps, c.kHz, c.channels, 1}));

        // Per block, on the streaming thread: CanWrite, GetWrittenTime, both feeds, Write;
        // between blocks now and then the writer reads the output's clock (GetOutputTime),
        // which steers nothing here.
        DWORD streaming = calls[canWrite[0]].thread;
        EXPECT_NE(streaming, GetCurrentThreadId());
        std::vector<HostCall> perSample;
        for (const HostCall& call : calls)
            if (call.thread == streaming && call.fn != HostFn::GetOutputTime)
                perSample.push_back(call);
        ASSERT_EQ(perSample.size() % 5, 0u);
        const HostFn pattern[] = {HostFn::CanWrite, HostFn::GetWrittenTime, HostFn::SAAddPCMData,
                                  HostFn::VSAAddPCMData, HostFn::Write};
        for (size_t i = 0; i < perSample.size(); i += 5) {
            for (size_t k = 0; k < 5; ++k)
                ASSERT_EQ(perSample[i + k].fn, pattern[k])
                    << "call " << i + k << " is " << HostFnName(perSample[i + k].fn);
            int time = perSample[i + 1].args[0];
            for (size_t k : {2, 3}) {
                const int* feed = perSample[i + k].args;
                EXPECT_EQ(std::vector<int>(feed, feed + 3),
                          (std::vector<int>{c.channels, 16, time}));
                EXPECT_EQ(perSample[i + k].data, perSample[i + 4].data);
            }
            EXPECT_LE(perSample[i + 4].args[0], perSample[i].args[0]) << "written within room";
            ASSERT_EQ(perSample[i + 4].args[0], visBlockFrames * c.channels * 2)
                << "one block of " << visBlockFrames << " frames";
        }

        // Stop: the feeds end, then the output closes, and nothing is written after it.
        std::vector<size_t> deinit = IndexesOf(calls, HostFn::SAVSADeInit);
        std::vector<size_t> close = IndexesOf(calls, HostFn::Close);
        ASSERT_EQ(deinit.size(), 1u);
        ASSERT_EQ(close.size(), 1u);
        EXPECT_LT(deinit[0], close[0]);
        EXPECT_LT(IndexesOf(calls, HostFn::Write).back(), deinit[0]);
        EXPECT_TRUE(PortFree(c.port)) << "the source's socket is closed";
        EXPECT_TRUE(ModuleIdle("Netspout.ax"));
        EXPECT_TRUE(ModuleIdle("Pcmdock.ax"));

        // Blocks carry the decode whole, across the samples' edges.
        ExpectMatch(SamplesAfterTheCut(host.Written(), c.sampleRate, c.channels),
                    Reference(c.fixture), c.sampleRate, c.channels);
    }
}

// The player's DSP, when active, gets every block before it is written and hands back what is
// written: the same block halved, or twice as long. Room is asked for the doubled block.
TEST_F(Playback, AnActiveDspGetsEveryBlockAndItsResultIsWritten) {
    struct Case {
        HostDsp dsp;
        int port;
        int stretch;
    };
    const Case cases[] = {{HostDsp::Gain, 25080, 1}, {HostDsp::Stretch, 25081, 2}};
    const int sampleRate = 44100, channels = 2, blockBytes = visBlockFrames * channels * 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stretch == 1 ? "gain" : "stretch");
        host.Clear();
        host.SetDsp(c.dsp);
        host.SetRoom(maxWriteBytes);
        auto sender = Send(group, c.port);
        ASSERT_EQ(plugin->Play(Address(group, c.port).c_str()), 0);
        ASSERT_TRUE(WaitWrites(secondOfBlocks));
        plugin->Stop();
        sender.reset();
        host.SetDsp(HostDsp::None);

        std::vector<HostCall> calls = host.Calls();
        std::vector<size_t> dsp = IndexesOf(calls, HostFn::DspDoSamples);
        std::vector<size_t> writes = IndexesOf(calls, HostFn::Write);
        ASSERT_EQ(dsp.size(), writes.size()) << "every block, once";
        for (size_t i = 0; i < dsp.size(); ++i) {
            const int* a = calls[dsp[i]].args;
            ASSERT_EQ(std::vector<int>(a, a + 4),
                      (std::vector<int>{visBlockFrames, 16, channels, sampleRate}));
            ASSERT_EQ(calls[dsp[i] + 1].fn, HostFn::Write) << "written straight after";
            ASSERT_EQ(calls[dsp[i] + 1].data, calls[dsp[i]].data) << "the block the DSP worked on";
            ASSERT_EQ(calls[dsp[i] + 1].args[0], blockBytes * c.stretch);
            ASSERT_EQ(calls[dsp[i] - 1].fn, HostFn::VSAAddPCMData) << "fed before the DSP";
        }

        std::vector<int16_t> got =
            SamplesAfterTheCut(host.Written(), sampleRate, channels, c.stretch);
        std::vector<int16_t> reference = Reference("s44_128.mp3");
        if (c.stretch == 2) {
            // Every frame twice in a row; the frames once each are the decode.
            std::vector<int16_t> once;
            size_t skip = got.size() % (2 * channels);
            for (size_t f = 0; f + 2 * channels <= got.size() - skip; f += 2 * channels) {
                for (int k = 0; k < channels; ++k)
                    ASSERT_EQ(got[f + k], got[f + channels + k]) << "frame " << f / channels;
                once.insert(once.end(), got.begin() + f, got.begin() + f + channels);
            }
            got = once;
        } else {
            for (int16_t& r : reference)
                r = static_cast<int16_t>(r / 2);
        }
        ExpectMatch(got, reference, sampleRate, channels);
    }
}

// Outputs that play out in real time, as a sound card does, each kept full by the stream the
// source has queued: the whole stream plays, and the wait for room asks CanWrite about as often
// as the room it needs takes to come, not every millisecond. A buffer of the most one Write may
// carry (a host's output sized to its own rule) has room for one block at a time; a large one
// gathers the room for several blocks in one sleep, and the blocks behind the first find their
// room at once.
TEST_F(Playback, ARealTimeOutputPlaysTheWholeStreamAndIsAskedAsOftenAsItsRoomComes) {
    const int sampleRate = 44100, channels = 2, secondBytes = sampleRate * channels * 2;
    struct Case {
        const char* name;
        int capacity;
        int port;
        double questionsPerBlock; // the most CanWrite may be asked per block written
    };
    const Case cases[] = {
        {"one Write's worth", maxWriteBytes, 25085, 6.0},
        {"half a second", secondBytes / 2, 25087, 1.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Clear();
        host.SetPlayOut(c.capacity);
        auto sender = Send(group, c.port, "s44_128.mp3", 16000, 1.0);
        ASSERT_EQ(plugin->Play(Address(group, c.port).c_str()), 0);
        // Past the buffer's filling: from here on every block waits for the output to play.
        ASSERT_TRUE(test::WaitFor(
            [&] { return host.WrittenSize() > static_cast<size_t>(c.capacity + secondBytes / 4); },
            waitMs + 2000));
        const int asked = host.Count(HostFn::CanWrite), written = host.Count(HostFn::Write);
        // Half a second of blocks.
        ASSERT_TRUE(
            test::WaitFor([&] { return host.Count(HostFn::Write) >= written + 40; }, waitMs));
        const int blocks = host.Count(HostFn::Write) - written;
        const int questions = host.Count(HostFn::CanWrite) - asked;
        plugin->Stop();
        sender.reset();
        // Asking every millisecond would take about 13 questions per block of 13 ms.
        printf("%s: %d questions of CanWrite for %d blocks\n", c.name, questions, blocks);
        EXPECT_LE(questions, c.questionsPerBlock * blocks) << blocks << " blocks";
        ExpectMatch(SamplesAfterTheCut(host.Written(), sampleRate, channels),
                    Reference("s44_128.mp3"), sampleRate, channels);
    }
}

TEST_F(Playback, NothingSentFailsAfterAboutTwoSecondsAndHoldsNothing) {
    const int port = 25010;
    DWORD start = GetTickCount();
    EXPECT_EQ(plugin->Play(Address(group, port).c_str()), -1);
    DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 1900u) << "gave up before waiting for the stream";
    EXPECT_TRUE(host.Calls().empty()) << HostFnName(host.Calls().front().fn);
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_TRUE(ModuleIdle("Netspout.ax")) << "the source was created and is gone again";
    EXPECT_TRUE(PortFree(port));
    plugin->Stop();
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Playback, OutputThatCannotOpenFailsThePlayAndClosesOnce) {
    const int port = 25020;
    host.SetOpenResult(-1);
    auto sender = Send(group, port);
    EXPECT_EQ(plugin->Play(Address(group, port).c_str()), -1);
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(host.Count(HostFn::Open), 1);
    EXPECT_EQ(host.Count(HostFn::Close), 1);
    EXPECT_EQ(host.Count(HostFn::SAVSADeInit), 1);
    for (HostFn never : {HostFn::SAVSAInit, HostFn::VSASetInfo, HostFn::SetVolume, HostFn::SetInfo,
                         HostFn::CanWrite, HostFn::Write})
        EXPECT_EQ(host.Count(never), 0) << HostFnName(never);
    EXPECT_TRUE(ModuleIdle("Netspout.ax"));
    EXPECT_TRUE(ModuleIdle("Pcmdock.ax"));
    EXPECT_TRUE(PortFree(port));
    plugin->Stop();
    EXPECT_EQ(host.Count(HostFn::Close), 1) << "nothing left to close";
}

// Runs only as in_ravel_nodecoder_test, where the platform's MP3 codec and Wine's other Layer
// III decoders are switched off: the ACM wrapper then refuses the source's type and the others
// cannot be made, so the first connection fails after the stream was detected, with a refusal
// that names the stream's format. The output was never opened, and is closed (with the
// visualisation) once.
TEST_F(Playback, DecoderThatCannotConnectFailsThePlayAndClosesOnce) {
    const int port = 25070;
    auto sender = Send(group, port);
    EXPECT_EQ(plugin->Play(Address(group, port).c_str()), -1) << "is the MP3 codec still on?";
    auto refusal = reinterpret_cast<PlayRefusalEntry>(
        reinterpret_cast<void*>(GetProcAddress(plugin.Library(), PlayRefusalExport)));
    ASSERT_NE(nullptr, refusal);
    char told[512] = "";
    refusal(told, sizeof told);
    EXPECT_EQ(std::string(told), "no decoder on this computer plays MPEG-1 Layer III at 44.1 kHz "
                                 "(ACM Wrapper refused it, MPEG Layer-3 Decoder could not be "
                                 "made, MP3 Decoder DMO could not be made)");
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(host.Count(HostFn::Close), 1);
    EXPECT_EQ(host.Count(HostFn::SAVSADeInit), 1);
    for (HostFn never : {HostFn::Open, HostFn::SAVSAInit, HostFn::VSASetInfo, HostFn::SetVolume,
                         HostFn::SetInfo, HostFn::CanWrite, HostFn::Write})
        EXPECT_EQ(host.Count(never), 0) << HostFnName(never);
    EXPECT_TRUE(ModuleIdle("Netspout.ax"));
    EXPECT_TRUE(ModuleIdle("Pcmdock.ax"));
    EXPECT_TRUE(PortFree(port));
}

// Pause stops the graph and then pauses the output, so that what the output holds waits and no
// Write comes while it is paused (the host's rules count one as a breach). UnPause drops what
// the output held, at the time it has played, lets it play again and only then runs the graph:
// the first block after it is from the live stream.
TEST_F(Playback, PauseStopsTheGraphAndPausesTheOutputUnPauseFlushesAndRunsStopTearsItDown) {
    const int port = 25030;
    const int playedMs = 4321;
    host.SetOutputTime(playedMs);
    auto sender = Send(group, port);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(3));

    plugin->Pause();
    EXPECT_EQ(plugin->IsPaused(), 1);
    int writes = host.Count(HostFn::Write);
    Sleep(500);
    EXPECT_EQ(host.Count(HostFn::Write), writes) << "no sample while paused";
    EXPECT_EQ(host.Count(HostFn::Close), 0) << "the output keeps what it holds";
    plugin->Pause();
    EXPECT_EQ(plugin->IsPaused(), 1);
    {
        std::vector<HostCall> calls = host.Calls();
        std::vector<size_t> pauses = IndexesOf(calls, HostFn::Pause);
        ASSERT_EQ(pauses.size(), 1u) << "the output paused once";
        EXPECT_EQ(calls[pauses[0]].args[0], 1);
        EXPECT_GT(pauses[0], IndexesOf(calls, HostFn::Write).back()) << "after the last Write";
        EXPECT_EQ(calls[pauses[0]].thread, GetCurrentThreadId()) << "on the host's thread";
        EXPECT_EQ(host.Count(HostFn::Flush), 0);
    }

    plugin->UnPause();
    EXPECT_EQ(plugin->IsPaused(), 0);
    EXPECT_TRUE(WaitWrites(writes + 3)) << "the live stream plays again";
    plugin->UnPause();
    EXPECT_EQ(plugin->IsPaused(), 0);
    {
        std::vector<HostCall> calls = host.Calls();
        std::vector<size_t> pauses = IndexesOf(calls, HostFn::Pause);
        std::vector<size_t> flushes = IndexesOf(calls, HostFn::Flush);
        std::vector<size_t> written = IndexesOf(calls, HostFn::Write);
        ASSERT_EQ(pauses.size(), 2u);
        ASSERT_EQ(flushes.size(), 1u) << "one UnPause flushed";
        EXPECT_EQ(calls[flushes[0]].args[0], playedMs) << "to the time the output has played";
        EXPECT_EQ(calls[pauses[1]].args[0], 0);
        EXPECT_GT(flushes[0], pauses[0]);
        EXPECT_LT(flushes[0], pauses[1]) << "flushed while still paused";
        ASSERT_GT(written.size(), static_cast<size_t>(writes));
        EXPECT_GT(written[static_cast<size_t>(writes)], pauses[1])
            << "the first Write after the pause follows the output's Pause(0)";
    }

    plugin->Pause();
    plugin->Stop();
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(host.Count(HostFn::Close), 1);
    EXPECT_EQ(host.Count(HostFn::SAVSADeInit), 1);
    EXPECT_EQ(host.Count(HostFn::Open), 1);

    size_t before = host.Calls().size();
    plugin->Stop();
    plugin->Quit();
    plugin->Pause();
    plugin->UnPause();
    EXPECT_EQ(host.Calls().size(), before) << "nothing left to stop";
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_TRUE(ModuleIdle("Netspout.ax"));
    EXPECT_TRUE(ModuleIdle("Pcmdock.ax"));
}

TEST_F(Playback, QuitWhilePlayingStopsBeforeClosing) {
    const int port = 25035;
    auto sender = Send(group, port);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(3));
    plugin->Quit();
    EXPECT_EQ(plugin->IsPaused(), 2);
    std::vector<HostCall> calls = host.Calls();
    ASSERT_EQ(IndexesOf(calls, HostFn::Close).size(), 1u);
    EXPECT_EQ(calls.back().fn, HostFn::Close) << "nothing after the output closed";
    int writes = host.Count(HostFn::Write);
    Sleep(200);
    EXPECT_EQ(host.Count(HostFn::Write), writes);
    EXPECT_TRUE(ModuleIdle("Netspout.ax"));
}

// A transport stream's service, named by its SDT, is in the title of the entry playing (and
// of no other entry); a plain stream's title is the address alone.
TEST_F(Playback, ATransportStreamsServiceIsInTheTitle) {
    const int port = 25036;
    auto sender = Send(group, port, "ts/mp3.ts", 20000, 1.0);
    const std::string address = Address(group, port);
    ASSERT_EQ(plugin->Play(address.c_str()), 0);
    char title[2048] = "";
    const std::string named = "Lumacast - " + address + " - Lumacast fixture";
    EXPECT_TRUE(test::WaitFor(
        [&] {
            plugin->GetFileInfo(nullptr, title, nullptr);
            return named == title;
        },
        5000))
        << title;
    plugin->GetFileInfo(address.c_str(), title, nullptr);
    EXPECT_EQ(named, title);
    plugin->GetFileInfo("udp://234.1.1.9:25037/", title, nullptr);
    EXPECT_STREQ("Lumacast - udp://234.1.1.9:25037/", title);
    plugin->Stop();
    plugin->GetFileInfo(nullptr, title, nullptr);
    EXPECT_EQ("Lumacast - " + address, std::string(title));
}

// A second Play, of another address or of the same one, tears the first graph down (the
// output closes before it opens again) and builds a new one.
TEST_F(Playback, APlayWhilePlayingRebuilds) {
    struct Case {
        int first, second;
    };
    const Case cases[] = {{25040, 25041}, {25042, 25042}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        host.Clear();
        auto first = Send(group, c.first);
        auto second = c.second != c.first ? Send(group, c.second) : nullptr;
        ASSERT_EQ(plugin->Play(Address(group, c.first).c_str()), 0);
        ASSERT_TRUE(WaitWrites(3));
        ASSERT_EQ(plugin->Play(Address(group, c.second).c_str()), 0);
        EXPECT_EQ(plugin->IsPaused(), 0);
        std::vector<HostCall> calls = host.Calls();
        std::vector<size_t> open = IndexesOf(calls, HostFn::Open);
        std::vector<size_t> close = IndexesOf(calls, HostFn::Close);
        ASSERT_EQ(open.size(), 2u);
        ASSERT_EQ(close.size(), 1u);
        EXPECT_LT(open[0], close[0]);
        EXPECT_LT(close[0], open[1]);
        EXPECT_EQ(IndexesOf(calls, HostFn::SAVSADeInit).size(), 1u);
        for (size_t i = close[0]; i < open[1]; ++i)
            EXPECT_NE(calls[i].fn, HostFn::Write) << "written between Close and Open";
        if (c.first != c.second) {
            EXPECT_TRUE(PortFree(c.first)) << "the first source is gone";
        }
        int writes = host.Count(HostFn::Write);
        EXPECT_TRUE(WaitWrites(writes + 3)) << "the second stream plays";

        std::vector<char> title(2048);
        int length = -1;
        plugin->GetFileInfo(nullptr, title.data(), &length);
        EXPECT_EQ(std::string(title.data()), "Lumacast - " + Address(group, c.second));
        plugin->Stop();
        EXPECT_EQ(host.Count(HostFn::Close), 2);
    }
}

// Room answers that keep a block waiting: none, a negative one, less than the block. Once the
// room is there, the whole block goes in one Write. The wait starts from a flowing stream, so
// the block's bounded wait for room (about 2 s) covers every stage of the check. While it waits
// it asks again after sleeps of about the room missing for the blocks of its sample (at most
// 100 ms of audio); a negative answer is asked again after at most 10 ms.
TEST_F(Playback, BlockWaitsForRoomAndIsWrittenWhole) {
    const int port = 25050;
    auto sender = Send(group, port);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(3));
    host.SetRoom(0);
    // The next sample asks for room, finds none and waits.
    int asked = host.Count(HostFn::CanWrite);
    const int written = host.Count(HostFn::Write);
    ASSERT_TRUE(test::WaitFor([&] { return host.Count(HostFn::CanWrite) > asked + 1; }, waitMs));
    const int waitingSince = host.Count(HostFn::Write);
    EXPECT_LE(waitingSince, written + 1) << "at most a sample already past its room check";
    const DWORD stageMs = 300;
    for (int room : {0, -1, 100}) {
        host.SetRoom(room);
        asked = host.Count(HostFn::CanWrite);
        Sleep(stageMs);
        const int questions = host.Count(HostFn::CanWrite) - asked;
        EXPECT_GE(questions, 3) << "asks again while waiting";
        EXPECT_LE(questions, static_cast<int>(stageMs / 4)) << "sleeps as long as room takes";
        EXPECT_EQ(host.Count(HostFn::Write), waitingSince) << "nothing written without room";
    }
    host.SetRoom(1 << 20);
    ASSERT_TRUE(WaitWrites(waitingSince + 1));
    plugin->Stop();
    std::vector<HostCall> calls = host.Calls();
    EXPECT_EQ(IndexesOf(calls, HostFn::GetWrittenTime).size(),
              IndexesOf(calls, HostFn::Write).size());
    size_t resumed = IndexesOf(calls, HostFn::Write)[waitingSince];
    EXPECT_EQ(calls[resumed].args[0], visBlockFrames * 2 * 2) << "the whole block, in one Write";
}

// An output that never has room: a block is given up after the bound, and the ones after it at
// once, so Stop (and with it Quit and a new Play) still returns.
TEST_F(Playback, StopReturnsWhileTheOutputNeverHasRoom) {
    const int port = 25060;
    host.SetRoom(0);
    auto sender = Send(group, port);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(test::WaitFor([&] { return host.Count(HostFn::CanWrite) > 0; }, waitMs));
    Sleep(roomWaitMs + 500); // past the first block's bound: the next ones go at once
    DWORD start = GetTickCount();
    plugin->Stop();
    DWORD elapsed = GetTickCount() - start;
    EXPECT_LT(elapsed, roomWaitMs + 2000) << "Stop waited on the stalled output";
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(host.Count(HostFn::Write), 0);
    EXPECT_EQ(host.Count(HostFn::GetWrittenTime), 0);
    EXPECT_EQ(host.Count(HostFn::Close), 1);
    EXPECT_TRUE(ModuleIdle("Netspout.ax"));
}

// The player calls the entries on its own thread, whatever COM it has set up there: the plug-in
// enters COM there for the graph at Play and leaves it at Quit, so the thread is in the
// apartment it was in before, or in none.
TEST_F(Playback, PlaysOnTheHostThreadInWhateverApartmentAndLeavesItAsItWas) {
    constexpr int noCom = -1;
    struct Case {
        const char* name;
        int model; // for CoInitializeEx, or noCom
        // What CoInitializeEx(multithreaded) answers on the thread after Quit: S_OK for a
        // thread without COM, S_FALSE in the multithreaded apartment, RPC_E_CHANGED_MODE in a
        // single-threaded one.
        HRESULT after;
        int port;
    };
    const Case cases[] = {
        {"no COM", noCom, S_OK, 25090},
        {"single-threaded", COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE, 25091},
        {"multithreaded", COINIT_MULTITHREADED, S_FALSE, 25092},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Clear();
        auto sender = Send(group, c.port);
        int played = -2, writes = 0;
        HRESULT entered = S_OK, after = E_FAIL;
        std::thread player([&] {
            if (c.model != noCom)
                entered = CoInitializeEx(nullptr, static_cast<DWORD>(c.model));
            played = plugin->Play(Address(group, c.port).c_str());
            if (played == 0)
                test::WaitFor([&] { return host.Count(HostFn::Write) >= 5; }, waitMs);
            writes = host.Count(HostFn::Write);
            plugin->Quit();
            after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(after))
                CoUninitialize();
            if (c.model != noCom && SUCCEEDED(entered))
                CoUninitialize();
        });
        player.join();
        sender.reset();
        ASSERT_EQ(entered, S_OK) << "the test thread's own COM";
        EXPECT_EQ(played, 0);
        EXPECT_GE(writes, 5) << "the graph played on that thread";
        EXPECT_EQ(after, c.after) << std::hex << after;
        EXPECT_EQ(plugin->IsPaused(), 2);
        EXPECT_TRUE(ModuleIdle("Netspout.ax"));
    }
}

} // namespace

namespace {

// The address forms with options, each with the stream on the air: the well-formed ones
// play, and a malformed option fails the Play before any graph (nothing reaches the host).
// While a stream plays, the plug-in's status export answers for its reception.
TEST_F(Playback, AddressOptionsPlayAndMalformedOnesFailThePlay) {
    struct Case {
        const char* what;
        const char* address; // "%d" is the port
        bool plays;
        const char* refusal; // how the failed Play's reason begins
    };
    const Case cases[] = {
        {"the loopback interface", "udp://234.1.1.2:%d/?iface=127.0.0.1", true, ""},
        {"as routed", "udp://234.1.1.2:%d/?iface=0.0.0.0", true, ""},
        {"an empty query", "udp://234.1.1.2:%d/?", true, ""},
        // The port is read with or without a '/' after it, and the options after either.
        {"no '/' after the port", "udp://234.1.1.2:%d", true, ""},
        {"options straight after the port", "udp://234.1.1.2:%d?latency=300", true, ""},
        {"a latency and a program", "udp://234.1.1.2:%d/?latency=300&program=2", true, ""},
        {"a short interface", "udp://234.1.1.2:%d/?iface=127.0.0", false,
         "the option \"iface=127.0.0\" is wrong: iface takes an adapter's address, "
         "index or name; options: iface=ADAPTER, latency=200-6000, program=1-65535, "
         "format=L24/48000/2, channels=N,M"},
        {"a group as interface", "udp://234.1.1.2:%d/?iface=234.1.1.1", false,
         "the option \"iface=234.1.1.1\" is wrong"},
        {"an unknown option", "udp://234.1.1.2:%d/?ifce=127.0.0.1", false,
         "the option \"ifce=127.0.0.1\" is unknown; options: iface=ADAPTER, latency=200-6000, "
         "program=1-65535, format=L24/48000/2, channels=N,M"},
        {"an option twice", "udp://234.1.1.2:%d/?iface=127.0.0.1&iface=127.0.0.1", false,
         "the option iface is given twice; options: "},
        {"a latency below its range", "udp://234.1.1.2:%d/?latency=50", false,
         "the option \"latency=50\" is wrong: latency takes 200 to 6000 ms; options: "
         "iface=ADAPTER, latency=200-6000, program=1-65535, format=L24/48000/2, channels=N,M"},
        {"a latency that is no number", "udp://234.1.1.2:%d?latency=abc", false,
         "the option \"latency=abc\" is wrong: latency takes 200 to 6000 ms"},
        {"program 0", "udp://234.1.1.2:%d/?program=0", false,
         "the option \"program=0\" is wrong: program takes 1 to 65535; options: "},
        {"port 0", "udp://234.1.1.2:0/", false, "the port \"0\" is no number from 1 to 65535"},
        {"a port above 65535", "udp://234.1.1.2:70000", false,
         "the port \"70000\" is no number from 1 to 65535"},
        {"a port with letters", "udp://234.1.1.2:%dx/", false, "the port \""},
        {"a short source", "udp://127.0.0@234.1.1.2:%d/", false,
         "the source of 127.0.0@234.1.1.2 is malformed"},
        {"an empty source", "udp://@234.1.1.2:%d/", false, "the source of @234.1.1.2 is malformed"},
        {"a source without a group", "udp://192.0.2.9@10.1.1.1:%d/", false,
         "the source of 192.0.2.9@10.1.1.1 is malformed"},
    };
    auto refusal = reinterpret_cast<PlayRefusalEntry>(
        reinterpret_cast<void*>(GetProcAddress(plugin.Library(), PlayRefusalExport)));
    ASSERT_NE(nullptr, refusal);
    auto status = reinterpret_cast<ReceptionStatusEntry>(
        reinterpret_cast<void*>(GetProcAddress(plugin.Library(), ReceptionStatusExport)));
    ASSERT_NE(nullptr, status);
    int port = 25100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Clear();
        ++port;
        char address[128];
        snprintf(address, sizeof address, c.address, port);
        EXPECT_EQ(1, plugin->IsOurFile(address));
        auto sender = Send(group, port);
        char told[512] = "";
        char title[2048] = "";
        if (!c.plays) {
            EXPECT_EQ(-1, plugin->Play(address));
            EXPECT_TRUE(host.Calls().empty());
            ReceptionStatus none = {};
            EXPECT_EQ(0, status(&none));
            // The reason, from the export and in the failed entry's title.
            const int length = refusal(told, sizeof told);
            EXPECT_EQ(std::string(told).size(), size_t(length));
            EXPECT_EQ(0u, std::string(told).find(c.refusal)) << told;
            plugin->GetFileInfo(address, title, nullptr);
            EXPECT_EQ(std::string("Lumacast - ") + address + " - not played: " + told, title);
            continue;
        }
        ASSERT_EQ(0, plugin->Play(address));
        EXPECT_EQ(0, refusal(told, sizeof told));
        plugin->GetFileInfo(address, title, nullptr);
        EXPECT_EQ(std::string("Lumacast - ") + address, title);
        // The playing entry's own title: the address as given, closed by a '/' only where it
        // has neither one nor options.
        const std::string given = address;
        const bool bare = given.find_first_of("/?", 6) == std::string::npos;
        plugin->GetFileInfo("", title, nullptr);
        EXPECT_EQ("Lumacast - " + given + (bare ? "/" : ""), title);
        EXPECT_TRUE(WaitWrites(3));
        ReceptionStatus now = {-2, -2, ReceptionJoinNone};
        ASSERT_EQ(1, status(&now));
        EXPECT_EQ(ReceptionJoinAnySource, now.join);
        EXPECT_EQ(0, now.rejoins);
        EXPECT_GE(now.secondsSinceDatagram, 0);
        EXPECT_LE(now.secondsSinceDatagram, 1);
        plugin->Stop();
        EXPECT_EQ(0, status(&now));
    }
}

} // namespace

namespace {

// Registers a filter module again when it goes out of scope, whatever the test did meanwhile.
class Unregistered {
public:
    explicit Unregistered(const char* module)
        : library(LoadLibraryA(test::BinPath(module).c_str())) {
        done = Call("DllUnregisterServer") == S_OK;
    }
    ~Unregistered() {
        Call("DllRegisterServer");
        if (library)
            FreeLibrary(library);
    }
    Unregistered(const Unregistered&) = delete;
    Unregistered& operator=(const Unregistered&) = delete;
    bool Done() const { return done; }

private:
    HRESULT Call(const char* entry) {
        using Entry = HRESULT(STDAPICALLTYPE*)();
        auto call =
            library
                ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, entry)))
                : nullptr;
        return call ? call() : E_FAIL;
    }
    HMODULE library;
    bool done = false;
};

// Run on its own (the filters leave the shared prefix for its duration): each filter module
// unregistered in turn fails the Play, which says so.
TEST_F(Playback, UnregisteredFiltersAreNamedAsTheReason) {
    auto refusal = reinterpret_cast<PlayRefusalEntry>(
        reinterpret_cast<void*>(GetProcAddress(plugin.Library(), PlayRefusalExport)));
    ASSERT_NE(nullptr, refusal);
    int port = 25160;
    for (const char* module : {"Netspout.ax", "Pcmdock.ax"}) {
        SCOPED_TRACE(module);
        ++port;
        auto sender = Send(group, port);
        char told[512] = "";
        {
            Unregistered gone(module);
            ASSERT_TRUE(gone.Done());
            EXPECT_EQ(-1, plugin->Play(Address(group, port).c_str()));
            refusal(told, sizeof told);
        }
        EXPECT_EQ(std::string("the filters are not registered (regsvr32 Netspout.ax and "
                              "Pcmdock.ax)"),
                  told);
        // Registered again, the same address plays.
        ASSERT_EQ(0, plugin->Play(Address(group, port).c_str()));
        EXPECT_EQ(0, refusal(told, sizeof told));
        plugin->Stop();
    }
}

} // namespace
