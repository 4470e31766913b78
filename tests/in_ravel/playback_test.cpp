// Plays through real graphs: the registered source and sink filters, the platform's ACM
// wrapper and MP3 codec, datagrams over loopback multicast, and a recording host in place of
// the player. Checks the host contract call by call, and what each failure and each playback
// entry leaves behind.
#include "support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

    // Streams a fixture to server:port in step with the next Play.
    std::unique_ptr<StreamSender> Send(const char* server, int port,
                                       const char* fixture = "s44_128.mp3",
                                       int bytesPerSecond = 16000) {
        StreamSender::Gates gates{[this] { return host.Count(HostFn::Open) > 0; },
                                  [this] { return host.Count(HostFn::SetInfo) > 0; }};
        auto sender = std::make_unique<StreamSender>(server, port, test::FixturePath(fixture),
                                                     bytesPerSecond, 4.0, gates);
        EXPECT_TRUE(sender->HasStream()) << fixture;
        return sender;
    }

    bool WaitWrites(int n) {
        return test::WaitFor([&] { return host.Count(HostFn::Write) >= n; }, waitMs);
    }

    PluginModule plugin;
    RecordingHost host{plugin.Get()};
};

struct StreamCase {
    const char* fixture;
    const char* server; // the group, or the sending host for a unicast stream
    int port;
    int bytesPerSecond;
    int sampleRate, channels;
    int kbps, kHz;
};

// Everything the player is told, in order, for three stream formats; and the decoded bytes
// against mpg123's decode of the same file.
TEST_F(Playback, FollowsTheHostContractCallByCall) {
    const StreamCase cases[] = {
        {"s44_128.mp3", group, 25001, 16000, 44100, 2, 128, 44},
        {"s48_320.mp3", "127.0.0.1", 25002, 40000, 48000, 2, 320, 48},
        {"m24_64.mp3", group, 25003, 8000, 24000, 1, 64, 24},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        host.Clear();
        auto sender = Send(c.server, c.port, c.fixture, c.bytesPerSecond);
        ASSERT_EQ(plugin->Play(Address(c.server, c.port).c_str()), 0);
        EXPECT_EQ(plugin->IsPaused(), 0);
        ASSERT_TRUE(WaitWrites(20)) << "no samples reached the output";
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
        EXPECT_EQ(calls[info[0]].args[0], c.channels);
        EXPECT_EQ(calls[info[0]].args[1], c.sampleRate);
        EXPECT_EQ(calls[volume[0]].args[0], -666);
        a = calls[setInfo[0]].args;
        EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{c.kbps, c.kHz, c.channels, 1}));

        // Per sample, on the streaming thread: CanWrite, GetWrittenTime, both feeds, Write.
        DWORD streaming = calls[canWrite[0]].thread;
        EXPECT_NE(streaming, GetCurrentThreadId());
        std::vector<HostCall> perSample;
        for (const HostCall& call : calls)
            if (call.thread == streaming)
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

        // The stream is already on the air when Play starts: the decode begins with the datagram
        // that revealed it, then jumps to what arrived once the graph ran, and the decoder makes
        // a few frames of that cut. From a fifth of a second on it must match throughout.
        std::vector<uint8_t> bytes = host.Written();
        const size_t skip = static_cast<size_t>(c.sampleRate / 5 * c.channels);
        std::vector<int16_t> got;
        for (size_t i = skip; 2 * i + 1 < bytes.size(); ++i)
            got.push_back(static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        std::string reference = test::FixturePath(c.fixture);
        reference.replace(reference.size() - 3, 3, "raw");
        test::PcmMatch match = test::ComparePcm(got, test::ReadPcm16(reference), c.channels);
        EXPECT_TRUE(match.aligned);
        EXPECT_LE(match.maxDiff, 2) << "at offset " << match.offset;
        EXPECT_GT(match.framesCompared, static_cast<size_t>(c.sampleRate / 4));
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

// Runs only as in_ravel_nodecoder_test, where the platform's MP3 codec is switched off: the
// decoder then refuses the source's type, so the first connection fails after the stream was
// detected. The output was never opened, and is closed (with the visualisation) once.
TEST_F(Playback, DecoderThatCannotConnectFailsThePlayAndClosesOnce) {
    const int port = 25070;
    auto sender = Send(group, port);
    EXPECT_EQ(plugin->Play(Address(group, port).c_str()), -1) << "is the MP3 codec still on?";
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

TEST_F(Playback, PauseStopsTheGraphUnPauseRunsItStopTearsItDown) {
    const int port = 25030;
    auto sender = Send(group, port);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(3));

    plugin->Pause();
    EXPECT_EQ(plugin->IsPaused(), 1);
    int writes = host.Count(HostFn::Write);
    Sleep(500);
    EXPECT_EQ(host.Count(HostFn::Write), writes) << "no sample while paused";
    EXPECT_EQ(host.Count(HostFn::Close), 0) << "the output plays out what it holds";
    plugin->Pause();
    EXPECT_EQ(plugin->IsPaused(), 1);

    plugin->UnPause();
    EXPECT_EQ(plugin->IsPaused(), 0);
    EXPECT_TRUE(WaitWrites(writes + 3)) << "the live stream plays again";
    plugin->UnPause();
    EXPECT_EQ(plugin->IsPaused(), 0);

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

// Room answers that keep a sample waiting: none, a negative one, less than the sample. Once
// the room is there, the whole sample goes in one Write. The wait starts from a flowing stream,
// so the sample's bounded wait for room (about 2 s) covers every stage of the check.
TEST_F(Playback, SampleWaitsForRoomAndIsWrittenWhole) {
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
    for (int room : {0, -1, 100}) {
        host.SetRoom(room);
        asked = host.Count(HostFn::CanWrite);
        Sleep(150);
        EXPECT_GT(host.Count(HostFn::CanWrite), asked + 10) << "asks again while waiting";
        EXPECT_EQ(host.Count(HostFn::Write), waitingSince) << "nothing written without room";
    }
    host.SetRoom(1 << 20);
    ASSERT_TRUE(WaitWrites(waitingSince + 1));
    plugin->Stop();
    std::vector<HostCall> calls = host.Calls();
    EXPECT_EQ(IndexesOf(calls, HostFn::GetWrittenTime).size(),
              IndexesOf(calls, HostFn::Write).size());
    size_t resumed = IndexesOf(calls, HostFn::Write)[waitingSince];
    EXPECT_GT(calls[resumed].args[0], 100) << "the whole sample, in one Write";
}

// An output that never has room: each sample is given up after the bound, so Stop (and with it
// Quit and a new Play) still returns.
TEST_F(Playback, StopReturnsWhileTheOutputNeverHasRoom) {
    const int port = 25060;
    host.SetRoom(0);
    auto sender = Send(group, port);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(test::WaitFor([&] { return host.Count(HostFn::CanWrite) > 0; }, waitMs));
    Sleep(roomWaitMs + 500); // past the first sample's bound: the next one waits now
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

} // namespace
