// The bare transport datagrams' order on made-up arrivals: datagrams of seven audio packets each
// (the audio PID 0x100), numbered by their place in the stream; what goes on after each one
// comes (or at a tick without one), and the counts at the end.
#include "TsDatagramOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int AudioPid = 0x100;
constexpr int PacketsPerDatagram = 7;
constexpr std::uint32_t Hold = 100;

// The index-th datagram of the stream: its packets' counters go on from the one before, and
// a byte of each payload tells the datagram.
std::vector<std::uint8_t> Datagram7(int index, int pid = AudioPid) {
    std::vector<std::uint8_t> d;
    for (int p = 0; p < PacketsPerDatagram; ++p) {
        const int counter = (index * PacketsPerDatagram + p) % 16;
        std::vector<std::uint8_t> packet(188, 0xFF);
        packet[0] = 0x47;
        packet[1] = static_cast<std::uint8_t>(pid >> 8 & 0x1F);
        packet[2] = static_cast<std::uint8_t>(pid);
        packet[3] = static_cast<std::uint8_t>(0x10 | counter);
        packet[4] = static_cast<std::uint8_t>(index);
        d.insert(d.end(), packet.begin(), packet.end());
    }
    return d;
}

struct Step {
    std::uint32_t at;
    int index; // -1: no datagram, only the order asked at this tick
    std::vector<int> out;
};

struct Case {
    const char* name;
    int pid; // what the order is told
    std::vector<Step> steps;
    long lost;
    long reordered;
    long duplicates;
};

const std::vector<Case> cases = {
    {"InOrder", AudioPid, {{0, 0, {0}}, {10, 1, {1}}, {20, 2, {2}}}, 0, 0, 0},
    {"SwapPutRight", AudioPid, {{0, 0, {0}}, {10, 2, {}}, {15, 1, {1, 2}}, {30, 3, {3}}}, 0, 1, 0},
    {"BurstReversed",
     AudioPid,
     {{0, 0, {0}}, {10, 3, {}}, {11, 2, {}}, {12, 1, {1, 2, 3}}, {30, 4, {4}}},
     0,
     2,
     0},
    {"DuplicateDropped", AudioPid, {{0, 0, {0}}, {10, 1, {1}}, {11, 1, {}}, {20, 2, {2}}}, 0, 0, 1},
    {"GapWaitedThenLost",
     AudioPid,
     {{0, 0, {0}}, {10, 2, {}}, {20, 3, {}}, {109, -1, {}}, {110, -1, {2, 3}}, {120, 4, {4}}},
     1,
     0,
     0},
    {"OvertakenByFourIsLate",
     AudioPid,
     {{0, 0, {0}},
      {10, 2, {}},
      {200, -1, {2}},
      {210, 3, {3}},
      {220, 4, {4}},
      {230, 1, {}},
      {240, 5, {5}},
      {250, 6, {6}},
      {260, 7, {7}},
      {270, 8, {8}},
      {400, -1, {}}},
     1,
     0,
     0},
    {"UnknownPidGoesOnAsItCame", -1, {{0, 1, {1}}, {10, 0, {0}}, {20, 2, {2}}}, 0, 0, 0},
    {"OtherPidGoesOnAsItCame", 0x101, {{0, 1, {1}}, {10, 0, {0}}}, 0, 0, 0},
};

TEST(TsDatagramOrder, Runs) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsDatagramOrder order;
        order.SetHoldMs(Hold);
        order.SetPid(c.pid);
        std::vector<std::vector<std::uint8_t>> kept;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            if (step.index >= 0) {
                kept.push_back(Datagram7(step.index));
                order.Push(ReadDatagram(kept.back().data(), static_cast<int>(kept.back().size())),
                           3, step.at);
            }
            std::vector<int> out;
            OrderedDatagram d;
            while (order.Next(step.at, &d)) {
                EXPECT_EQ(d.origin, 3u);
                ASSERT_EQ(d.datagram.length, 188 * PacketsPerDatagram);
                out.push_back(d.datagram.data[4]);
            }
            EXPECT_EQ(out, step.out);
        }
        EXPECT_EQ(order.Lost(), c.lost);
        EXPECT_EQ(order.Reordered(), c.reordered);
        EXPECT_EQ(order.Duplicates(), c.duplicates);
    }
}

} // namespace
