// The sender to a unicast port that nobody listens on: every datagram comes back as port
// unreachable, and the sender must still send the whole file and end with success.
#include "support.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CasterProcess, SendsEverythingToAPortNobodyListensOn) {
    const std::string log = TempPath("caster-unreachable.txt");
    ChildProcess caster;
    ASSERT_TRUE(caster.Start("\"" + test::BinPath("caster.exe") + "\" --speed 16 \"" +
                                 test::FixturePath("s44_128.mp3") + "\" 127.0.0.1:26020",
                             log));
    const int code = caster.Wait(60000);
    const std::string text = test::ReadTextFile(log);
    DeleteFileA(log.c_str());
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("caster: sent "), std::string::npos) << text;
    EXPECT_EQ(text.find("could not be sent"), std::string::npos) << text;
}

} // namespace
