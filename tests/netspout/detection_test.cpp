// Detection of the first Layer III frame header in the datagrams of a real socket, and which
// bytes become the first packet.
#include "Datagrams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace netspout_test;

struct DetectionCase {
    const char* name;
    std::vector<Bytes> datagrams; // sent before the probe
    std::vector<Bytes> queued;    // the packets that detection must have queued
    bool probeQueued = true;      // the probe follows them
};

// Sent after every case: it is the first packet when nothing of the case was detected.
const Bytes Probe = FrameAt(0, 500, 0x11);

Bytes Tail(const Bytes& b, size_t from) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
}

Bytes Piece(const Bytes& b, size_t from, size_t length) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + length));
}

std::vector<DetectionCase> DetectionCases() {
    const Bytes atZero = FrameAt(0, 500, 1);
    const Bytes atSeven = FrameAt(7, 500, 2);
    const Bytes lastFour = Join({Filler(96, 3), Layer3Header});
    const Bytes lastFive = Join({Filler(95, 4), Layer3Header, Bytes{0x00}});
    // A Layer II header (160 kbit/s: 522-byte frames) that the next one confirms, ahead of a
    // Layer III stream's two headers: the Layer II stream is found first.
    const Bytes layer2 = {0xFF, 0xFD, 0x90, 0x44};
    Bytes layer2First = FrameAt(24, 600, 5);
    std::copy(layer2.begin(), layer2.end(), layer2First.begin());
    std::copy(layer2.begin(), layer2.end(), layer2First.begin() + 522);
    const Bytes lowByteFirst = Join({Bytes{0xFF, 0xEF}, FrameAt(10, 500, 6)});
    const Bytes doubledFF = Join({Bytes{0xFF}, FrameAt(0, 500, 7)});
    // A header whose frame ends in filler, then a true one.
    const Bytes unconfirmed = Join({Layer3Header, FrameAt(46, 600, 10)});
    // The frame runs on into the next datagram, whose bytes go on where it ends.
    Bytes runsOver = FrameAt(300, 400, 12);
    Bytes goesOn = Filler(400, 13);
    std::copy(Layer3Header.begin(), Layer3Header.end(), goesOn.begin() + 317);
    // A frame shorter than its length says, the next datagram starting with the next frame.
    const Bytes shortFrame = FrameAt(0, 300, 14);
    const Bytes exactly1024 = FrameAt(0, 1024, 8);
    const Bytes oversized = FrameAt(0, 1025, 9);
    const Bytes largest = FrameAt(0, 65507, 15);
    std::vector<Bytes> largestPackets;
    for (size_t at = 0; at < largest.size(); at += 1024)
        largestPackets.push_back(Piece(largest, at, std::min<size_t>(1024, largest.size() - at)));
    return {
        {"HeaderAtZero", {atZero}, {atZero}},
        {"BytesAheadOfTheHeaderDropped", {atSeven}, {Tail(atSeven, 7)}},
        {"OnlyInTheLastFourBytes", {lastFour}, {Probe}},
        {"InTheLastFiveBytesTheNextDatagramConfirms", {lastFive}, {Tail(lastFive, 95), Probe}},
        // Layer II goes in packets of whole frames that the next header confirms: the first
        // frame, then (the second cut short by the probe) the probe's confirmed frame.
        {"ConfirmedLayerTwoFirstIsTheStream",
         {layer2First},
         {Piece(layer2First, 0, 522), Piece(Probe, 0, 417)},
         false},
        {"FFBelowF0IsNoCandidate", {lowByteFirst}, {Tail(lowByteFirst, 12)}},
        {"RefutedCandidatePassedOver", {doubledFF}, {Tail(doubledFF, 1)}},
        {"UnconfirmedHeaderPassedOver", {unconfirmed}, {Tail(unconfirmed, 50)}},
        {"SuccessorInTheNextDatagramAtTheOffset",
         {runsOver, goesOn},
         {Tail(runsOver, 300), goesOn}},
        {"SuccessorAtTheNextDatagramsStart", {shortFrame}, {shortFrame, Probe}},
        {"ShortDatagramsNotSearched",
         {{0xFF}, {0xFF, 0xFB}, {0xFF, 0xFB, 0x90}, Layer3Header},
         {Probe}},
        {"EmptyDatagramsSkipped", {{}, {}}, {Probe}},
        {"Exactly1024Bytes", {exactly1024}, {exactly1024}},
        {"LongerDatagramQueuedIn1024BytePackets",
         {oversized},
         {Piece(oversized, 0, 1024), Piece(oversized, 1024, 1)}},
        {"LargestDatagramQueuedIn1024BytePackets", {largest}, largestPackets},
        {"LaterDatagramsQueuedFromDetectionOn", {atZero, atSeven}, {atZero, atSeven}},
    };
}

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, FirstPackets) {
    const DetectionCase& c = GetParam();
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    for (const Bytes& d : c.datagrams)
        ASSERT_TRUE(sender.Send("127.0.0.1", port, d));
    ASSERT_TRUE(sender.Send("127.0.0.1", port, Probe));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    // From detection on the stream is queued, stopped or not, so the first Pause delivers it
    // whole: the datagrams after the detecting ones follow them, up to the probe.
    std::vector<Bytes> expected = c.queued;
    if (c.probeQueued && expected.back() != Probe)
        expected.push_back(Probe);
    ASSERT_TRUE(test::WaitFor(
        [&] { return filter->GetBufferedCount() >= static_cast<int>(expected.size()); }, 2000));
    Sleep(20);
    const std::vector<Bytes> queued = filter->DrainQueue();
    ASSERT_EQ(queued.size(), expected.size());
    for (size_t i = 0; i < queued.size(); ++i)
        EXPECT_EQ(queued[i], expected[i]) << "packet " << i;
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
    ASSERT_TRUE(sender.Send("127.0.0.1", port, FrameAt(3, 500, 1)));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    CMediaType type;
    ASSERT_EQ(filter->Pin()->GetMediaType(&type), S_OK);
    ASSERT_EQ(type.cbFormat, 30u);
    MPEGLAYER3WAVEFORMAT expected;
    ASSERT_TRUE(ParseFrameHeader(Layer3Header.data(), &expected));
    EXPECT_EQ(std::memcmp(type.pbFormat, &expected, 30), 0);
    EXPECT_EQ(filter->QueueStatus().limitBytes, 96000u);
    ReceptionStatus status = {};
    ASSERT_EQ(filter->GetReceptionStatus(&status), S_OK);
    EXPECT_STREQ(status.codec, "MPEG-1 Layer III");
    EXPECT_EQ(status.codecRate, 44100);
    EXPECT_EQ(status.codecChannels, 2);
}

// A free-format stream's type carries no byte rate: the queue holds it at the limit of an
// unknown rate until the frames have shown their rate, then in stream time like any other, so
// it plays with no drop and its refill gathers the configured latency, not one byte.
TEST(Receiver, FreeFormatStreamQueuedAtTheRateOfItsFrames) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    // 48 kHz, joint stereo, bit-rate index 0; 960-byte frames make 320 kbit/s.
    const Bytes freeFormat = {0xFF, 0xFB, 0x04, 0x44};
    constexpr int frames = 60;
    for (int i = 0; i < frames; ++i) {
        ASSERT_TRUE(sender.Send("127.0.0.1", port,
                                Join({freeFormat, Filler(956, static_cast<uint8_t>(i))})));
        Sleep(2);
    }
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_TRUE(test::WaitFor([&] { return filter->GetBufferedCount() >= frames; }, 3000));
    Sleep(50);
    const PlayoutStatus status = filter->QueueStatus();
    EXPECT_EQ(status.dropped, 0);
    EXPECT_EQ(status.buffered, frames);
    EXPECT_EQ(status.bytesPerSec, 40000u);
    EXPECT_EQ(status.limitBytes, 240000u);
    EXPECT_EQ(status.markBytes, 120000u);
    const std::vector<Bytes> queued = filter->DrainQueue();
    ASSERT_FALSE(queued.empty());
    EXPECT_TRUE(std::equal(freeFormat.begin(), freeFormat.end(), queued[0].begin()));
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
    ASSERT_TRUE(filter->Listens());
    test::UdpSender sender;
    const Bytes datagram = FrameAt(0, 500, 0x21);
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
    const Bytes a = FrameAt(0, 500, 0x31);
    const Bytes b = FrameAt(0, 510, 0x32);
    const Bytes c = FrameAt(0, 520, 0x33);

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
