// The sender to a unicast port that nobody listens on: every datagram comes back as port
// unreachable, and the sender must still send the whole file and end with success.
#include "support.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CasterProcess, SendsEverythingToAPortNobodyListensOn) {
    const ToolRun run = RunToEnd("\"" + test::BinPath("caster.exe") + "\" --speed 16 \"" +
                                     test::FixturePath("s44_128.mp3") + "\" 127.0.0.1:26020",
                                 "caster-unreachable.txt", 60000);
    ASSERT_TRUE(run.started);
    const std::string& text = run.output;
    EXPECT_EQ(run.code, 0) << text;
    EXPECT_NE(text.find("caster: sent "), std::string::npos) << text;
    EXPECT_EQ(text.find("could not be sent"), std::string::npos) << text;
}

} // namespace
