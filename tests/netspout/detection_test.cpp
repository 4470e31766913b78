// Detection of the first Layer III frame header in the datagrams of a real socket, and which
// bytes become the first packet.
#include "Datagrams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace netspout_test;

struct DetectionCase {
    const char* name;
    std::vector<Bytes> datagrams; // sent before the probe
    Bytes firstPacket;            // what detection must have queued
};

// Sent after every case: it is the first packet when nothing of the case was detected.
const Bytes Probe = FrameAt(0, 300, 0x11);

std::vector<DetectionCase> DetectionCases() {
    const Bytes atZero = FrameAt(0, 200, 1);
    const Bytes atSeven = FrameAt(7, 200, 2);
    const Bytes lastFour = Join({Filler(96, 3), Layer3Header});
    const Bytes lastFive = Join({Filler(95, 4), Layer3Header, Bytes{0x00}});
    const Bytes layer2First =
        Join({Bytes{0xFF, 0xFD, 0x90, 0x44}, Filler(20, 5), Layer3Header, Filler(100, 5)});
    const Bytes lowByteFirst =
        Join({Bytes{0xFF, 0xEF}, Filler(10, 6), Layer3Header, Filler(50, 6)});
    const Bytes doubledFF = Join({Bytes{0xFF}, Layer3Header, Filler(50, 7)});
    const Bytes exactly1024 = FrameAt(0, 1024, 8);
    const Bytes oversized = FrameAt(0, 1025, 9);
    return {
        {"HeaderAtZero", {atZero}, atZero},
        {"BytesAheadOfTheHeaderDropped", {atSeven}, Bytes(atSeven.begin() + 7, atSeven.end())},
        {"OnlyInTheLastFourBytes", {lastFour}, Probe},
        {"InTheLastFiveBytes", {lastFive}, Bytes(lastFive.begin() + 95, lastFive.end())},
        {"LayerTwoFirstCostsTheDatagram", {layer2First}, Probe},
        {"FFBelowF0IsNoCandidate",
         {lowByteFirst},
         Bytes(lowByteFirst.begin() + 12, lowByteFirst.end())},
        {"FirstCandidateOnlyCounts", {doubledFF}, Probe},
        {"ShortDatagramsNotSearched",
         {{0xFF}, {0xFF, 0xFB}, {0xFF, 0xFB, 0x90}, Layer3Header},
         Probe},
        {"EmptyDatagramsSkipped", {{}, {}}, Probe},
        {"Exactly1024Bytes", {exactly1024}, exactly1024},
        {"OversizedDiscarded", {oversized}, Probe},
        {"LaterDatagramsNotQueuedBeforeRun", {atZero, atSeven}, atZero},
    };
}

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, FirstPacket) {
    const DetectionCase& c = GetParam();
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    for (const Bytes& d : c.datagrams)
        ASSERT_TRUE(sender.Send("127.0.0.1", port, d));
    ASSERT_TRUE(sender.Send("127.0.0.1", port, Probe));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    // Nothing after the detecting datagram is queued while the filter is stopped.
    Sleep(20);
    const std::vector<Bytes> queued = filter->DrainQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], c.firstPacket);
}

INSTANTIATE_TEST_SUITE_P(Receiver, Detection, ::testing::ValuesIn(DetectionCases()),
                         [](const ::testing::TestParamInfo<DetectionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Receiver, DetectionSetsTheTypeBeforeTheFlag) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    ASSERT_TRUE(sender.Send("127.0.0.1", port, FrameAt(3, 100, 1)));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    CMediaType type;
    ASSERT_EQ(filter->Pin()->GetMediaType(&type), S_OK);
    ASSERT_EQ(type.cbFormat, 30u);
    MPEGLAYER3WAVEFORMAT expected;
    ASSERT_TRUE(ParseFrameHeader(Layer3Header.data(), &expected));
    EXPECT_EQ(std::memcmp(type.pbFormat, &expected, 30), 0);
    EXPECT_EQ(filter->Pin()->GetLimit(), 93);
}

// Under Wine a sender bound to 127.0.0.2 still sends from 127.0.0.1 (Wine binds UDP sockets
// to any address and the device), so the other sender is played by 127.0.0.1 against a
// server configured as 127.0.0.2.
struct SenderCase {
    const char* name;
    const char* server; // configured address; the datagrams come from 127.0.0.1
    const char* to;     // where they go
    bool accepted;
};

const SenderCase SenderCases[] = {
    {"UnicastIgnoresOtherSenders", "127.0.0.2", "127.0.0.1", false},
    {"UnicastTakesItsServer", "127.0.0.1", "127.0.0.1", true},
    {"AnyAddressTakesAnySender", "0.0.0.0", "127.0.0.1", true},
    {"GroupTakesAnySender", "234.22.1.1", "234.22.1.1", true},
};

class SenderCheck : public ::testing::TestWithParam<SenderCase> {};

TEST_P(SenderCheck, FromTheLoopbackAddress) {
    const SenderCase& c = GetParam();
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer(c.server, port), S_OK);
    ASSERT_NE(filter->Socket(), INVALID_SOCKET);
    test::UdpSender sender;
    const Bytes datagram = FrameAt(0, 120, 0x21);
    if (c.accepted) {
        ASSERT_TRUE(sender.Send(c.to, port, datagram));
        ASSERT_TRUE(WaitDetected(filter.Get()));
        EXPECT_EQ(filter->DrainQueue(), std::vector<Bytes>{datagram});
        return;
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sender.Send(c.to, port, datagram));
        Sleep(30);
    }
    EXPECT_FALSE(filter->IsStreamDetected());
    EXPECT_EQ(filter->GetBufferedCount(), 0);
    // The same datagram on the same port is taken once its sender is the server.
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    ASSERT_TRUE(sender.Send(c.to, port, datagram));
    EXPECT_TRUE(WaitDetected(filter.Get()));
}

INSTANTIATE_TEST_SUITE_P(Receiver, SenderCheck, ::testing::ValuesIn(SenderCases),
                         [](const ::testing::TestParamInfo<SenderCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Receiver, ReconfigurationKeepsTheEarlierFirstPacketAhead) {
    const int first = NextPort();
    const int second = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    test::UdpSender sender;
    const Bytes a = FrameAt(0, 100, 0x31);
    const Bytes b = FrameAt(0, 110, 0x32);
    const Bytes c = FrameAt(0, 120, 0x33);

    ASSERT_EQ(filter->SetServer("127.0.0.1", first), S_OK);
    ASSERT_TRUE(sender.Send("127.0.0.1", first, a));
    ASSERT_TRUE(WaitDetected(filter.Get()));

    ASSERT_EQ(filter->SetServer("127.0.0.1", second), S_OK);
    EXPECT_FALSE(filter->IsStreamDetected()); // detection starts over
    sender.Send("127.0.0.1", first, c);       // the old port is closed
    Sleep(20);
    EXPECT_FALSE(filter->IsStreamDetected());
    ASSERT_TRUE(sender.Send("127.0.0.1", second, b));
    ASSERT_TRUE(WaitDetected(filter.Get()));

    // The same values again reopen the reception too.
    ASSERT_EQ(filter->SetServer("127.0.0.1", second), S_OK);
    EXPECT_FALSE(filter->IsStreamDetected());
    ASSERT_TRUE(sender.Send("127.0.0.1", second, c));
    ASSERT_TRUE(WaitDetected(filter.Get()));

    EXPECT_EQ(filter->DrainQueue(), (std::vector<Bytes>{a, b, c}));
}

TEST(Receiver, DestroyingAFilterBlockedInAReceiveReturnsPromptly) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", NextPort()), S_OK);
    Sleep(50); // the worker is now blocked in its receive
    const DWORD start = GetTickCount();
    filter.Reset();
    EXPECT_LT(GetTickCount() - start, 1000u);
}

} // namespace
