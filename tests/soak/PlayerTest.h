// The fixture of the fault tests: in_ravel.dll loaded as the player loads it, a recording host
// in place of the player, and a stream sent in step with the next Play.
#pragma once

#include "support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PluginModule.h"
#include "RecordingHost.h"
#include "StreamSender.h"

class PlayerTest : public ::testing::Test {
protected:
    static constexpr const char* group = "234.1.1.2";
    static constexpr int waitMs = 10000;
    // The plug-in writes blocks of 576 frames: this many carry more than a second and a half of
    // the stereo stream and more than two and a half of the mono one.
    static constexpr int comparedBlocks = 120;

    void SetUp() override { ASSERT_NE(plugin.Get(), nullptr) << "in_ravel.dll or its export"; }
    void TearDown() override {
        for (const std::string& breach : host.Breaches())
            ADD_FAILURE() << "the plug-in broke the host's rules: " << breach;
    }

    // Streams a fixture to server:port, speed times faster than real time, from the stream's
    // start once the next Play has detected it.
    std::unique_ptr<StreamSender> Send(const char* server, int port, const char* fixture,
                                       int bytesPerSecond, double speed = 4.0);
    bool WaitWrites(int n);
    // True once no Write has come for quietMs, within timeoutMs.
    bool WaitQuiet(int quietMs, int timeoutMs);
    // The first seconds of what the output was given (a looping sender starts over later).
    std::vector<int16_t> WrittenSamples(int bytesPerSecond, int seconds) const;
    // The arguments of the first call of fn, or none.
    std::vector<int> ArgsOf(HostFn fn, int count) const;

    PluginModule plugin;
    RecordingHost host{plugin.Get()};
};
