// RTP's sequence rule on runs of numbers: each packet's verdict, and the packets that the
// forward jumps lost.
#include "RtpSequenceCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using V = RtpSequenceVerdict;

struct Packet {
    std::uint16_t sequence;
    V verdict;
};

struct Case {
    const char* name;
    std::vector<Packet> packets;
    long lost; // Lost() after the last packet
};

constexpr std::uint16_t dropout = RtpSequenceCheck::MaxDropout;
constexpr std::uint16_t misorder = RtpSequenceCheck::MaxMisorder;

const std::vector<Case> runs = {
    {"InOrder", {{10, V::Next}, {11, V::Next}, {12, V::Next}, {13, V::Next}}, 0},
    {"FirstPacketOfAnyNumber", {{54321, V::Next}, {54322, V::Next}}, 0},
    {"WrapAt65535", {{65534, V::Next}, {65535, V::Next}, {0, V::Next}, {1, V::Next}}, 0},
    {"StrayFarAheadIsDropped",
     {{100, V::Next}, {101, V::Next}, {30101, V::Bad}, {102, V::Next}, {103, V::Next}},
     0},
    {"StrayAcrossTheWrap", {{65535, V::Next}, {30000, V::Bad}, {0, V::Next}, {1, V::Next}}, 0},
    {"StrayFollowedByAnotherStray",
     {{100, V::Next}, {30100, V::Bad}, {101, V::Next}, {30101, V::Bad}, {102, V::Next}},
     0},
    {"RestartWithANewBase",
     {{100, V::Next},
      {101, V::Next},
      {40000, V::Bad},
      {40001, V::Restarted},
      {40002, V::Next},
      {101, V::Bad},
      {40003, V::Next}},
     0},
    {"RestartBehindTheOldNumbering",
     {{5000, V::Next}, {5001, V::Next}, {200, V::Bad}, {201, V::Restarted}, {202, V::Next}},
     0},
    {"ShortGapIsLoss", {{100, V::Next}, {101, V::Next}, {105, V::Next}, {106, V::Next}}, 3},
    {"LateAndDuplicatePackets",
     {{100, V::Next},
      {101, V::Next},
      {103, V::Next},
      {103, V::Duplicate},
      {102, V::Late},
      {101, V::Late},
      {104, V::Next}},
     1},
    {"JumpJustBelowTheDropout",
     {{100, V::Next}, {static_cast<std::uint16_t>(100 + dropout - 1), V::Next}},
     dropout - 2},
    {"JumpBeyondTheDropout",
     {{100, V::Next},
      {static_cast<std::uint16_t>(100 + dropout), V::Bad},
      {static_cast<std::uint16_t>(101 + dropout), V::Restarted},
      {static_cast<std::uint16_t>(102 + dropout), V::Next}},
     0},
    {"BehindBeyondTheMisorderIsBad",
     {{1000, V::Next},
      {static_cast<std::uint16_t>(1001 - misorder), V::Late},
      {static_cast<std::uint16_t>(1000 - misorder), V::Bad},
      {1001, V::Next}},
     0},
};

TEST(RtpSequenceCheck, Runs) {
    for (const Case& run : runs) {
        SCOPED_TRACE(run.name);
        RtpSequenceCheck check;
        for (const Packet& p : run.packets)
            EXPECT_EQ(p.verdict, check.Admit(p.sequence)) << p.sequence;
        EXPECT_EQ(run.lost, check.Lost());
    }
}

TEST(RtpSequenceCheck, ResetTakesANewSourceFromItsFirstPacket) {
    RtpSequenceCheck check;
    ASSERT_EQ(V::Next, check.Admit(5000));
    ASSERT_EQ(V::Next, check.Admit(5002));
    check.Reset();
    EXPECT_EQ(0, check.Lost());
    EXPECT_EQ(V::Next, check.Admit(100)); // behind the old numbering, taken at once
    EXPECT_EQ(V::Next, check.Admit(101));
}

TEST(RtpSequenceCheck, OnlyNextAndRestartedGoOnToTheStream) {
    EXPECT_TRUE(IsInSequence(V::Next));
    EXPECT_TRUE(IsInSequence(V::Restarted));
    for (V v : {V::Duplicate, V::Late, V::Bad})
        EXPECT_FALSE(IsInSequence(v));
}

} // namespace
