// player.exe with the wide module (in_ravel.dll beside it) plays a transport stream whose
// service has a Cyrillic or a Chinese name: the title the module gives and the status line
// carry the name unchanged, in UTF-8 since the output goes to a file.
#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace test;

const char group[] = "234.1.1.2";

TEST(PlayerWideTitle, ServiceNamesReachTitleAndStatusUnchanged) {
    const struct {
        const char* fixture;
        const char* service;
        int port;
    } cases[] = {
        {"ts/cyrillic.ts", u8"Радио Один", 27470},
        {"ts/chinese.ts", u8"中文电台", 27471},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string address =
            "udp://" + std::string(group) + ":" + std::to_string(c.port) + "/";
        const std::string logPath =
            TempPath(std::string("wide_title_") + std::to_string(c.port) + ".log");
        ChildProcess player;
        ASSERT_TRUE(player.Start(
            "\"" + BinPath("player.exe") + "\" --output null --seconds 4 " + address, logPath));
        ASSERT_TRUE(WaitForListener(c.port, group, 20000));
        // Seven TS packets a datagram, a little faster than the stream's rate, looping.
        const auto datagrams = Split(ReadFileBytes(FixturePath(c.fixture)), 1316);
        ASSERT_FALSE(datagrams.empty()) << c.fixture;
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            UdpSender udp;
            while (!stop)
                SendPaced(udp, group, c.port, datagrams, 20000);
        });
        const int code = player.Wait(60000);
        stop = true;
        sender.join();
        const std::string log = ReadTextFile(logPath);
        DeleteFileA(logPath.c_str());
        EXPECT_EQ(0, code) << log;
        const std::string title =
            "player: title \"Lumacast - " + address + " - " + c.service + "\"";
        EXPECT_NE(std::string::npos, log.find(title)) << log;
        const std::string status = address + "  \"" + c.service + "\"  ";
        EXPECT_NE(std::string::npos, log.find(status)) << log;
    }
}

} // namespace
