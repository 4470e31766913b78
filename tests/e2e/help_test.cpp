// The console tools' help: --help and -h print every option, one line each, and exit 0; a
// command line a tool cannot read prints its usage and exits 2.
#include "support.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HelpCase {
    const char* tool;
    std::vector<std::string> options;
};

TEST(ToolHelp, EveryOptionOnALineOfItsOwnAndExitZero) {
    const std::vector<HelpCase> cases = {
        {"player.exe",
         {"--plugin", "--output wav", "--output device", "--output null", "--wav", "--seconds",
          "--pause-at", "--resume-at", "--idle", "--dsp gain", "--dsp stretch", "--clock-ppm",
          "--max-bits", "--quiet", "-h, --help"}},
        {"caster.exe",
         {"FILE", "ADDRESS", "--speed", "--rate-ppm", "--jitter", "--loop", "--ttl", "--interface",
          "--packet-size", "--quiet", "-h, --help"}},
        {"graphplay.exe",
         {"ADDRESS", "--seconds", "--renderer default", "--renderer sink", "--wav", "-h, --help"}},
        {"pageview.exe", {"--seconds", "--page", "-h, --help"}},
    };
    for (const HelpCase& c : cases) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(c.tool) + " " + flag);
            const ToolRun run = RunToEnd("\"" + test::BinPath(c.tool) + "\" " + flag,
                                         std::string("help_") + c.tool + ".log", 30000);
            ASSERT_TRUE(run.started);
            const std::string& log = run.output;
            EXPECT_EQ(0, run.code) << log;
            EXPECT_EQ(0u, log.find("usage: ")) << log;
            for (const std::string& option : c.options)
                EXPECT_NE(std::string::npos, log.find("\n  " + option + " ")) << option << "\n"
                                                                              << log;
        }
    }
}

TEST(ToolUsage, ARefusedCommandLineShowsTheUsageAndExitsTwo) {
    const struct {
        const char* command;
        const char* said;
    } cases[] = {
        {"pageview.exe --pages 1", "pageview: unknown option --pages"},
        {"pageview.exe --page x", "pageview: --page must be 0 to 63, not x"},
        {"graphplay.exe --secs 1 udp://234.1.1.2:26302/", "graphplay: unknown option --secs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string command = c.command;
        const std::string tool = command.substr(0, command.find(' '));
        const ToolRun run =
            RunToEnd("\"" + test::BinPath(tool.c_str()) + "\"" + command.substr(command.find(' ')),
                     "usage_" + tool + ".log", 30000);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(2, run.code) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.said)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("usage: " + tool + " [")) << run.output;
    }
}

} // namespace
