// The console tools' help: --help and -h print every option, one line each, and exit 0.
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
          "--quiet", "-h, --help"}},
        {"caster.exe",
         {"FILE", "ADDRESS", "--speed", "--rate-ppm", "--jitter", "--loop", "--ttl", "--interface",
          "--packet-size", "--quiet", "-h, --help"}},
        {"graphplay.exe",
         {"--seconds", "--renderer default", "--renderer sink", "--wav", "-h, --help"}},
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

} // namespace
