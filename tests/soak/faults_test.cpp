// Faults of the sender and of the player's output while a stream plays: the playback stalls or
// drops, never crashes, every Stop and Quit returns within its bound, and the next Play plays
// what is on the air then.
#include "PlayerTest.h"

#include "BoundPorts.h"
#include "PlayerChecks.h"
#include "ProcessUsage.h"

namespace {

constexpr DWORD stopBoundMs = 2000;
// A sample waits this long for room before the plug-in drops it.
constexpr DWORD roomWaitMs = 2000;

using Faults = PlayerTest;

// What the output got of one stream, against mpg123's decode of it.
void ExpectDecodeOf(const char* fixture, const std::vector<int16_t>& got, int channels,
                    int sampleRate) {
    test::PcmMatch match = test::ComparePcm(got, ReferenceDecode(fixture), channels);
    EXPECT_TRUE(match.aligned) << fixture;
    EXPECT_LE(match.maxDiff, 2) << fixture << " at offset " << match.offset;
    EXPECT_GT(match.framesCompared, static_cast<size_t>(sampleRate)) << fixture;
}

// The sender goes quiet mid-stream: the source waits for a refill that never comes, Stop
// still returns at once, and once the sender is back a new Play plays it from its start.
TEST_F(Faults, SenderStoppingMidStreamStallsUntilANewPlay) {
    const int port = 27010;
    auto sender = Send(group, port, "s44_128.mp3", 16000);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(10));
    sender.reset();
    ASSERT_TRUE(WaitQuiet(1500, waitMs)) << "audio went on without a sender";
    EXPECT_EQ(plugin->IsPaused(), 0) << "a stall is still playback";

    DWORD start = GetTickCount();
    plugin->Stop();
    EXPECT_LT(GetTickCount() - start, stopBoundMs) << "Stop waited on the stalled source";
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(host.Count(HostFn::Close), 1);
    EXPECT_FALSE(IsUdpPortBound(port));
    EXPECT_EQ(ModuleState("Netspout.ax"), "idle");

    host.Clear();
    sender = Send(group, port, "s44_128.mp3", 16000);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(comparedBlocks));
    plugin->Stop();
    ExpectDecodeOf("s44_128.mp3", WrittenSamples(176400, 5), 2, 44100);
}

// The sender starts over with another format while the graph built for the first one runs:
// whatever the decoder makes of it, nothing crashes, and a new Play opens the output with the
// new format and decodes it exactly.
TEST_F(Faults, SenderRestartingWithAnotherFormatIsPlayedByTheNextPlay) {
    const int port = 27020;
    auto sender = Send(group, port, "s44_128.mp3", 16000);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(10));
    sender.reset();
    {
        StreamSender other(group, port, test::FixturePath("m24_64.mp3"), 8000, 4.0,
                           {[] { return true; }, [] { return true; }});
        ASSERT_TRUE(other.HasStream());
        ASSERT_TRUE(test::WaitFor([&] { return other.Sent() > 100; }, waitMs));
        DWORD start = GetTickCount();
        plugin->Stop();
        EXPECT_LT(GetTickCount() - start, stopBoundMs);
    }
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(ModuleState("Netspout.ax"), "idle");

    host.Clear();
    sender = Send(group, port, "m24_64.mp3", 8000);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(comparedBlocks));
    plugin->Stop();
    EXPECT_EQ(ArgsOf(HostFn::Open, 5), (std::vector<int>{24000, 1, 16, -1, -1}));
    EXPECT_EQ(ArgsOf(HostFn::SetInfo, 4), (std::vector<int>{64, 24, 1, 1}));
    ExpectDecodeOf("m24_64.mp3", WrittenSamples(48000, 5), 1, 24000);
}

// An output that never has room: each sample is given up after the plug-in's bound, so Stop
// and Quit return within a few seconds wherever the wait stands, and nothing is written.
TEST_F(Faults, OutputThatNeverHasRoomLetsStopAndQuitReturn) {
    struct Case {
        const char* entry;
        void (*end)(In_Module*);
        DWORD afterMs; // how long the first waiting sample has waited when the entry comes
        int port;
    };
    const Case cases[] = {
        {"Stop", [](In_Module* m) { m->Stop(); }, 0, 27030},
        {"Stop", [](In_Module* m) { m->Stop(); }, roomWaitMs + 500, 27031},
        {"Quit", [](In_Module* m) { m->Quit(); }, roomWaitMs / 2, 27032},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " after " + std::to_string(c.afterMs) + " ms");
        host.Clear();
        host.SetRoom(0);
        const ProcessUsage before = ProcessUsage::Now();
        auto sender = Send(group, c.port, "s44_128.mp3", 16000);
        ASSERT_EQ(plugin->Play(Address(group, c.port).c_str()), 0);
        ASSERT_TRUE(test::WaitFor([&] { return host.Count(HostFn::CanWrite) > 0; }, waitMs));
        Sleep(c.afterMs);
        DWORD start = GetTickCount();
        c.end(plugin.Get());
        EXPECT_LT(GetTickCount() - start, roomWaitMs + 2000) << "waited on the stalled output";
        sender.reset();
        EXPECT_EQ(plugin->IsPaused(), 2);
        EXPECT_EQ(host.Count(HostFn::Write), 0);
        EXPECT_EQ(host.Count(HostFn::Close), 1);
        EXPECT_FALSE(IsUdpPortBound(c.port));
        EXPECT_EQ(ModuleState("Netspout.ax"), "idle");
        EXPECT_EQ(ModuleState("Pcmdock.ax"), "idle");
        EXPECT_TRUE(
            test::WaitFor([&] { return ProcessUsage::Now().threads <= before.threads; }, 1000))
            << "before: " << before.Describe() << "; now: " << ProcessUsage::Now().Describe();
    }
    // The output has room again: the next Play plays.
    host.Clear();
    host.SetRoom(1 << 20);
    auto sender = Send(group, 27033, "s44_128.mp3", 16000);
    ASSERT_EQ(plugin->Play(Address(group, 27033).c_str()), 0);
    EXPECT_TRUE(WaitWrites(5));
    plugin->Stop();
}

} // namespace
