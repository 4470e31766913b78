// The reorder window on made-up arrivals: what goes on after each packet (or at a tick without
// one), in which order, and the counts at the end of the run.
#include "RtpReorderWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t Hold = 100;
constexpr std::uint32_t Ssrc = 0x1234;

// An RTP packet of payload type 14 whose payload repeats its number, so that what goes on can
// be told from its bytes as well as from its header.
std::vector<std::uint8_t> Packet(std::uint16_t sequence, std::uint32_t ssrc = Ssrc) {
    std::vector<std::uint8_t> p = {0x80,
                                   14,
                                   std::uint8_t(sequence >> 8),
                                   std::uint8_t(sequence),
                                   0,
                                   0,
                                   0,
                                   0,
                                   std::uint8_t(ssrc >> 24),
                                   std::uint8_t(ssrc >> 16),
                                   std::uint8_t(ssrc >> 8),
                                   std::uint8_t(ssrc),
                                   std::uint8_t(sequence >> 8),
                                   std::uint8_t(sequence)};
    return p;
}

// A window and the packets pushed into it, kept alive as the receive buffer is.
struct Fed {
    RtpReorderWindow window;
    std::vector<std::vector<std::uint8_t>> kept;

    Fed() { window.SetHoldMs(Hold); }
    Datagram Keep(std::uint16_t sequence, std::uint32_t ssrc) {
        kept.push_back(Packet(sequence, ssrc));
        return ReadDatagram(kept.back().data(), static_cast<int>(kept.back().size()));
    }
    void Push(std::uint16_t sequence, std::uint32_t at, std::uint32_t ssrc = Ssrc) {
        window.Push(Keep(sequence, ssrc), 7, at);
    }
    void Recover(std::uint16_t sequence, std::uint32_t at) {
        window.PushRecovered(Keep(sequence, Ssrc), at);
    }
    // The numbers of what goes on at at, each checked against its bytes and origin.
    std::vector<int> Take(std::uint32_t at) {
        std::vector<int> out;
        OrderedDatagram d;
        while (window.Next(at, &d)) {
            EXPECT_EQ(d.origin, 7u);
            EXPECT_EQ(d.datagram.length, 14);
            EXPECT_EQ(d.datagram.data[12] << 8 | d.datagram.data[13], d.datagram.rtp.sequence);
            out.push_back(d.datagram.rtp.sequence);
        }
        return out;
    }
};

struct Step {
    std::uint32_t at;
    int sequence; // -1: no packet, only the window asked at this tick
    std::vector<int> out;
    std::uint32_t ssrc = Ssrc;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    long lost;
    long reordered;
    long duplicates;
};

// Packets come about 20 ms apart, so that two packets' spacing stays below the hold. The first
// packet is held a whole hold time (a packet below it may still come first).
const std::vector<Case> cases = {
    {"InOrder",
     {{0, 10, {}}, {20, 11, {}}, {40, 12, {}}, {100, -1, {10, 11, 12}}, {120, 13, {13}}},
     0,
     0,
     0},
    {"FirstOvertakenBySecond",
     {{0, 11, {}}, {5, 10, {}}, {100, -1, {10, 11}}, {120, 12, {12}}},
     0,
     1,
     0},
    {"SwapPutRight",
     {{0, 1, {}}, {20, 2, {}}, {100, -1, {1, 2}}, {120, 4, {}}, {140, 3, {3, 4}}, {160, 5, {5}}},
     0,
     1,
     0},
    {"GapWaitedThenLost",
     {{0, 1, {}},
      {20, 2, {}},
      {100, -1, {1, 2}},
      {120, 4, {}},
      {140, 5, {}},
      {219, -1, {}},
      {220, -1, {4, 5}},
      {240, 6, {6}}},
     1,
     0,
     0},
    {"LatePastTheHoldDropped",
     {{0, 1, {}},
      {20, 2, {}},
      {100, -1, {1, 2}},
      {120, 4, {}},
      {220, -1, {4}},
      {230, 3, {}},
      {240, 5, {5}}},
     1,
     0,
     0},
    {"DuplicatesHeldAndGoneDropped",
     {{0, 1, {}},
      {20, 2, {}},
      {100, -1, {1, 2}},
      {120, 4, {}},
      {121, 4, {}},
      {122, 3, {3, 4}},
      {123, 3, {}},
      {124, 1, {}},
      {140, 5, {5}}},
     0,
     1,
     3},
    {"WrapAt65535",
     {{0, 65534, {}},
      {20, 65535, {}},
      {100, -1, {65534, 65535}},
      {120, 1, {}},
      {121, 0, {0, 1}},
      {140, 2, {2}}},
     0,
     1,
     0},
    {"EachPacketWaitsItsOwnHold",
     {{0, 1, {}},
      {20, 2, {}},
      {100, -1, {1, 2}},
      {120, 4, {}},
      {180, 6, {}},
      {220, -1, {4}},
      {279, -1, {}},
      {280, -1, {6}},
      {290, 7, {7}}},
     2,
     0,
     0},
    {"StrayFarAheadDropped",
     {{0, 100, {}},
      {20, 101, {}},
      {100, -1, {100, 101}},
      {120, 30101, {}},
      {140, 102, {102}},
      {160, 103, {103}}},
     0,
     0,
     0},
    {"RestartWithANewBase",
     {{0, 100, {}},
      {20, 101, {}},
      {100, -1, {100, 101}},
      {120, 40000, {}},
      {140, 40001, {40001}},
      {160, 40002, {40002}},
      {170, 101, {}},
      {180, 40003, {40003}}},
     0,
     0,
     0},
    {"HeldPacketsGoOnBeforeARestart",
     {{0, 100, {}},
      {20, 101, {}},
      {100, -1, {100, 101}},
      {110, 103, {}},
      {120, 40000, {}},
      {130, 40001, {103, 40001}}},
     1,
     0,
     0},
    {"JumpBeyondTheSpanLetsTheHeldGoOn",
     {{0, 1, {}},
      {20, 2, {}},
      {100, -1, {1, 2}},
      {110, 4, {}},
      {120, 1004, {4}},
      {220, -1, {1004}}},
     1000,
     0,
     0},
    {"NewSsrcTakesOverAfterTheHeld",
     {{0, 1, {}},
      {20, 2, {}},
      {100, -1, {1, 2}},
      {110, 4, {}},
      {120, 500, {4, 500}, 0x9999},
      {130, 501, {501}, 0x9999}},
     1,
     0,
     0},
};

TEST(RtpReorderWindow, Runs) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fed fed;
        ASSERT_TRUE(fed.window.IsReady());
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            if (step.sequence >= 0)
                fed.Push(static_cast<std::uint16_t>(step.sequence), step.at, step.ssrc);
            EXPECT_EQ(fed.Take(step.at), step.out);
        }
        EXPECT_EQ(fed.window.Lost(), c.lost);
        EXPECT_EQ(fed.window.Reordered(), c.reordered);
        EXPECT_EQ(fed.window.Duplicates(), c.duplicates);
    }
}

TEST(RtpReorderWindow, WaitLimitTellsWhenTheHoldEnds) {
    Fed fed;
    RtpReorderWindow& window = fed.window;
    EXPECT_EQ(window.WaitLimit(0), -1);
    fed.Push(1, 1000);
    fed.Push(2, 1020);
    EXPECT_TRUE(fed.Take(1020).empty());
    EXPECT_EQ(window.WaitLimit(1030), 70);
    EXPECT_EQ(fed.Take(1100), (std::vector<int>{1, 2}));
    EXPECT_EQ(window.WaitLimit(1100), -1);
    fed.Push(4, 1120);
    EXPECT_TRUE(fed.Take(1120).empty());
    EXPECT_EQ(window.WaitLimit(1150), 70);
    EXPECT_EQ(window.WaitLimit(1220), 0);
    EXPECT_EQ(window.WaitLimit(1300), 0);
}

TEST(RtpReorderWindow, HoldsAtLeastTwoPacketsSpacing) {
    // Packets 200 ms apart under a 100 ms hold: a swap of neighbours still waits long enough.
    Fed fed;
    std::uint32_t at = 0;
    for (int s = 1; s <= 10; ++s, at += 200) {
        fed.Push(static_cast<std::uint16_t>(s), at);
        fed.Take(at + 100);
    }
    EXPECT_GE(fed.window.HoldMs(), 390u);
    fed.Push(12, at);
    EXPECT_TRUE(fed.Take(at + 300).empty());
    fed.Push(11, at + 300);
    EXPECT_EQ(fed.Take(at + 300), (std::vector<int>{11, 12}));
    EXPECT_EQ(fed.window.Lost(), 0);
}

TEST(RtpReorderWindow, RecoveredPacketFillsItsGap) {
    Fed fed;
    fed.Push(1, 0);
    fed.Push(2, 0);
    fed.Push(4, 60);
    EXPECT_EQ(fed.Take(100), (std::vector<int>{1, 2}));
    EXPECT_TRUE(fed.window.IsAwaited(3));
    EXPECT_FALSE(fed.window.IsAwaited(4));
    EXPECT_FALSE(fed.window.IsAwaited(2));
    fed.Recover(3, 150);
    EXPECT_EQ(fed.Take(150), (std::vector<int>{3, 4}));
    EXPECT_EQ(fed.window.Recovered(), 1);
    EXPECT_EQ(fed.window.Lost(), 0);
    EXPECT_EQ(fed.window.Reordered(), 0);
}

TEST(RtpReorderWindow, HoldForLatency) {
    EXPECT_EQ(RtpReorderWindow::HoldForLatency(200), 100u);
    EXPECT_EQ(RtpReorderWindow::HoldForLatency(800), 400u);
    EXPECT_EQ(RtpReorderWindow::HoldForLatency(3000), 500u);
}

} // namespace
