// Hundreds of playbacks in one process through the module's entries, with a stream on the
// air all the while: every Stop gives back the threads, handles, memory and socket that its
// Play took, and after Quit both filter modules can be unloaded.
#include "support.h"

#include <dshow.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "BoundPorts.h"
#include "CountingHost.h"
#include "PlayerChecks.h"
#include "PluginModule.h"
#include "ProcessUsage.h"
#include "StreamSender.h"

namespace {

const char group[] = "234.1.1.2";
constexpr int port = 27000;
constexpr int warmUpCycles = 10;
// Room for the allocator's and the platform's caches, far below what one graph per cycle
// would leave behind over hundreds of cycles.
constexpr long long workingSetSlack = 8 << 20;
constexpr int handleSlack = 8;
constexpr DWORD stopBoundMs = 2000;
constexpr int writeWaitMs = 8000;

// Handles that one bare filter graph of the platform leaves behind once released (Wine 8
// keeps an event of each). The cycles may grow by that much per graph and no more.
bool MakeAndReleaseGraph() {
    IGraphBuilder* graph = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph))))
        return false;
    graph->Release();
    return true;
}

// A whole number: a graph keeps whole handles, and a handle that another thread of the process
// closes meanwhile must not make the allowance smaller than the platform's own leak.
double PlatformHandlesPerGraph() {
    constexpr int graphs = 40;
    // The first graph loads the platform's modules, which keep what they open.
    if (!MakeAndReleaseGraph())
        return -1;
    const int before = ProcessUsage::Now().handles;
    for (int i = 0; i < graphs; ++i)
        if (!MakeAndReleaseGraph())
            return -1;
    return std::round(static_cast<double>(ProcessUsage::Now().handles - before) / graphs);
}

StreamSender::Gates OnTheAir() {
    return {[] { return true; }, [] { return true; }};
}

TEST(Soak, PlaybackCyclesGiveBackEverything) {
    PluginModule plugin;
    ASSERT_NE(plugin.Get(), nullptr) << "in_ravel.dll or its export";
    CountingHost host(plugin.Get());
    // A little faster than real time, so each refill of the source's buffer comes sooner.
    StreamSender sender(group, port, test::FixturePath("s44_128.mp3"), 16000, 1.25, OnTheAir());
    ASSERT_TRUE(sender.HasStream());
    const std::string address = Address(group, port);
    const double platformLeak = PlatformHandlesPerGraph();
    ASSERT_GE(platformLeak, 0) << "no filter graph";
    printf("a bare filter graph of the platform leaves %.2f handles behind\n", platformLeak);

    DWORD longestStop = 0;
    int played = 0; // cycles whose audio reached the output
    ProcessUsage baseline, playing;
    auto play = [&](int cycle) {
        ASSERT_EQ(plugin->Play(address.c_str()), 0) << "cycle " << cycle;
        ASSERT_EQ(plugin->IsPaused(), 0) << "cycle " << cycle;
    };
    auto waitForAudio = [&](int cycle) {
        const LONG writes = host.Writes();
        ASSERT_TRUE(test::WaitFor([&] { return host.Writes() > writes; }, writeWaitMs))
            << "cycle " << cycle << ": no audio";
        ++played;
        if (baseline.threads > 0 && playing.threads < 0)
            playing = ProcessUsage::Now();
    };
    auto stop = [&](int cycle) {
        DWORD start = GetTickCount();
        plugin->Stop();
        longestStop = std::max(longestStop, GetTickCount() - start);
        ASSERT_EQ(plugin->IsPaused(), 2) << "cycle " << cycle;
        ASSERT_EQ(host.Opens(), host.Closes()) << "cycle " << cycle;
        ASSERT_FALSE(IsUdpPortBound(port)) << "cycle " << cycle << ": the socket outlived Stop";
    };

    // Stops land at different moments: during the first sample, while the source refills
    // its buffer, and once audio flows.
    auto playStop = [&](int cycle) {
        play(cycle);
        if (cycle % 4 == 1)
            Sleep(30);
        else if (cycle % 4 == 2)
            Sleep(300);
        else if (cycle % 4 == 3 && cycle % 20 == 3)
            waitForAudio(cycle);
        stop(cycle);
    };
    auto pauseCycle = [&](int cycle) {
        play(cycle);
        if (cycle % 5 == 0)
            waitForAudio(cycle);
        plugin->Pause();
        ASSERT_EQ(plugin->IsPaused(), 1) << "cycle " << cycle;
        Sleep(cycle % 3 * 20);
        plugin->UnPause();
        ASSERT_EQ(plugin->IsPaused(), 0) << "cycle " << cycle;
        Sleep(cycle % 2 * 50);
        stop(cycle);
    };

    struct Kind {
        const char* name;
        int cycles;
        std::function<void(int)> cycle;
    };
    const Kind kinds[] = {{"Play/Stop", 200, playStop},
                          {"Play/Pause/UnPause/Stop", 50, pauseCycle}};
    int graphsSinceBaseline = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        DWORD start = GetTickCount();
        for (int cycle = 0; cycle < kind.cycles; ++cycle) {
            kind.cycle(cycle);
            if (HasFatalFailure())
                return;
            if (baseline.threads > 0)
                ++graphsSinceBaseline;
            if (baseline.threads < 0 && cycle + 1 == warmUpCycles) {
                baseline = ProcessUsage::Now();
                printf("after %d warm-up cycles: %s\n", warmUpCycles, baseline.Describe().c_str());
            }
        }
        // A thread that has been told to end may still be on its way out.
        test::WaitFor([&] { return ProcessUsage::Now().threads <= baseline.threads; }, 3000);
        ProcessUsage now = ProcessUsage::Now();
        printf("after %d %s cycles in %.1f s: %s; longest Stop %lu ms\n", kind.cycles, kind.name,
               (GetTickCount() - start) / 1000.0, now.Describe().c_str(),
               static_cast<unsigned long>(longestStop));
        ASSERT_GT(baseline.threads, 0) << "no thread snapshot";
        ASSERT_GT(baseline.handles, 0) << "no handle count";
        ASSERT_GT(baseline.workingSet, 0) << "no working set";
        // The counts see what a playback holds: its threads, its socket and thread handles.
        ASSERT_GT(playing.threads, baseline.threads) << "while playing: " << playing.Describe();
        ASSERT_GT(playing.handles, baseline.handles) << "while playing: " << playing.Describe();
        EXPECT_LE(now.threads, baseline.threads);
        EXPECT_LE(now.handles, baseline.handles + graphsSinceBaseline * platformLeak + handleSlack);
        EXPECT_LE(now.workingSet, baseline.workingSet + workingSetSlack);
    }
    EXPECT_LT(longestStop, stopBoundMs);
    EXPECT_GT(played, 10) << "the cycles that waited for audio got it";
    EXPECT_EQ(host.Feeds(), 2 * host.Writes()) << "both feeds get every block";
    EXPECT_EQ(host.BreachCount(), 0) << "the plug-in broke the host's rules, first: "
                                     << (host.Breaches().empty() ? "" : host.Breaches()[0]);

    plugin->Quit();
    EXPECT_EQ(plugin->IsPaused(), 2);
    EXPECT_EQ(ModuleState("Netspout.ax"), "idle");
    EXPECT_EQ(ModuleState("Pcmdock.ax"), "idle");
}

} // namespace
