// What arrives besides the stream: random datagrams, RTP- and transport-stream-shaped noise and
// a second sender on a unicast port; a stream in datagrams over 1024 bytes, and streams of
// Layer II and of MPEG-2.5. The stream plays on (or the Play
// fails cleanly) and what the output gets is still the stream's decode.
#include "PlayerTest.h"

#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "BoundPorts.h"
#include "DatagramLoop.h"
#include "NoiseSender.h"
#include "PlayerChecks.h"
#include "ProcessUsage.h"
#include "ShapedNoise.h"
#include "SourcedSender.h"

namespace {

using Input = PlayerTest;

constexpr int stereo44BytesPerSecond = 176400;

// Where a datagram sent from source arrives from, as a socket bound to port sees it.
std::string SourceSeenFrom(const char* source, int port) {
    SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    if (probe == INVALID_SOCKET ||
        bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        closesocket(probe);
        return "no probe socket";
    }
    std::string seen = "nothing arrived";
    SourcedSender sender(source);
    if (!sender.IsOpen())
        seen = "no raw socket";
    else if (sender.Send("127.0.0.1", port, {1, 2, 3})) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(probe, &set);
        timeval wait = {2, 0};
        sockaddr_in from = {};
        int fromLength = sizeof from;
        char buffer[16];
        if (select(0, &set, nullptr, nullptr, &wait) == 1 &&
            recvfrom(probe, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                     &fromLength) == 3)
            seen = inet_ntoa(from.sin_addr);
    }
    closesocket(probe);
    return seen;
}

std::vector<std::vector<uint8_t>> Datagrams(const char* fixture, size_t size) {
    return test::Split(test::ReadFileBytes(test::FixturePath(fixture)), size);
}

// 100,000 random datagrams while the stream plays: the decoder loses its place and finds it
// again, and after the noise the output gets the stream's audio, sample for sample.
TEST_F(Input, RandomDatagramsAmidTheStreamLeaveItPlaying) {
    const int port = 27100;
    constexpr int noiseCount = 100000;
    constexpr uint32_t seed = 20240611;
    auto sender = Send(group, port, "s44_128.mp3", 16000, 2.0);
    ASSERT_EQ(plugin->Play(Address(group, port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(5)) << "the stream did not play before the noise";

    DWORD start = GetTickCount();
    // What the noise decodes to is not compared, and can run to hundreds of megabytes.
    host.KeepWritten(false);
    {
        NoiseSender noise(group, port, noiseCount, 20, seed);
        ASSERT_TRUE(test::WaitFor([&] { return noise.Done(); }, 60000));
        EXPECT_EQ(noise.Sent(), noiseCount);
    }
    printf("%d random datagrams (seed %u) in %.1f s\n", noiseCount, seed,
           (GetTickCount() - start) / 1000.0);
    const int writesAfterNoise = host.Count(HostFn::Write);
    const long framesAfterNoise = static_cast<long>(host.WrittenSize() / 4);
    host.KeepWritten(true);

    // Five seconds of audio past the noise, and what the source still held of it gone through:
    // the queue may still hold seconds of noise (datagrams over 1024 bytes fill it twice as
    // fast), and the looping stream may wrap once within the seconds that are compared.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return host.Count(HostFn::Write) > writesAfterNoise + 20 &&
                   static_cast<long>(host.WrittenSize() / 4) > framesAfterNoise + 5 * 44100;
        },
        15000))
        << "the stream's audio stopped coming after the noise";
    plugin->Stop();
    EXPECT_EQ(plugin->IsPaused(), 2);

    std::vector<int16_t> got = Samples(host.Written());
    Placement placement = PlaceStretch(got, ReferenceDecode("s44_128.mp3"), 2, framesAfterNoise,
                                       static_cast<long>(got.size() / 2) - framesAfterNoise);
    ASSERT_TRUE(placement.found) << "nothing after the noise is the stream's audio";
    printf("after the noise: %zu frames match the reference from frame %ld, max diff %d\n",
           placement.frames, placement.refStart, placement.maxDiff);
    EXPECT_GE(placement.frames, 44100u);
    EXPECT_LE(placement.maxDiff, 2);
}

// A stream sent in datagrams of 1025 to 1500 bytes plays as it does in smaller ones: each
// datagram goes on as packets of at most 1024 bytes, in order.
TEST_F(Input, StreamInDatagramsOver1024BytesPlays) {
    const int port = 27110;
    std::vector<std::vector<uint8_t>> large;
    const std::vector<uint8_t> stream = test::ReadFileBytes(test::FixturePath("s44_128.mp3"));
    ASSERT_GT(stream.size(), 20000u);
    const size_t sizes[] = {1025, 1100, 1400, 1500};
    for (size_t at = 0, i = 0; at < stream.size(); at += sizes[i % 4], ++i)
        large.emplace_back(stream.begin() + at,
                           stream.begin() + std::min(stream.size(), at + sizes[i % 4]));
    // 1256 bytes on average every 80 ms: a little slower than the stream's 16000 bytes/s, so
    // the queue never overflows.
    std::unique_ptr<DatagramLoop> loop;
    std::thread starter([&] {
        if (WaitForListener(port, group, waitMs))
            loop = std::make_unique<DatagramLoop>(group, port, large, 80);
    });
    const int played = plugin->Play(Address(group, port).c_str());
    starter.join();
    ASSERT_EQ(played, 0);
    // Two seconds of audio, at the stream's own pace.
    ASSERT_TRUE(
        test::WaitFor([&] { return host.WrittenSize() >= 2u * stereo44BytesPerSecond; }, 20000));
    plugin->Stop();
    loop.reset();
    EXPECT_EQ(ArgsOf(HostFn::Open, 5), (std::vector<int>{44100, 2, 16, -1, -1}));
    test::PcmMatch match = test::ComparePcm(WrittenSamples(stereo44BytesPerSecond, 5),
                                            ReferenceDecode("s44_128.mp3"), 2);
    EXPECT_TRUE(match.aligned);
    EXPECT_LE(match.maxDiff, 2) << "at offset " << match.offset;
    EXPECT_GT(match.framesCompared, 44100u);
}

// Random RTP packets and transport streams (which carry a real stream's headers) reach the
// listening source first: none of them is taken for the stream, and the real stream that
// follows plays with its own format.
TEST_F(Input, RtpAndTransportShapedNoiseBeforeTheStream) {
    const int port = 27140;
    std::mt19937 random(4242);
    const std::vector<uint8_t> other = test::ReadFileBytes(test::FixturePath("s44_128.mp3"));
    ASSERT_GT(other.size(), 20000u);
    std::vector<std::vector<uint8_t>> shaped;
    for (int i = 0; i < 3000; ++i)
        shaped.push_back(i % 2 ? RtpShaped(random, RandomWithSyncs(random, random() % 1400))
                               : TransportShaped(random, other));
    std::unique_ptr<StreamSender> sender;
    int noiseSent = 0;
    std::thread feeder([&] {
        {
            DatagramLoop noise(group, port, shaped, 1);
            // Some hundreds of datagrams, then the stream while Play still waits for one: a
            // loaded machine sends fewer in a given time, so the count is waited for.
            if (WaitForListener(port, group, waitMs)) {
                Sleep(700);
                test::WaitFor([&] { return noise.Sent() > 300; }, 700);
            }
            noiseSent = noise.Sent();
        }
        sender = std::make_unique<StreamSender>(
            group, port, test::FixturePath("s48_320.mp3"), 40000, 4.0,
            StreamSender::Gates{[this] { return host.Count(HostFn::Open) > 0; },
                                [this] { return host.Count(HostFn::SetInfo) > 0; }});
    });
    const int played = plugin->Play(Address(group, port).c_str());
    feeder.join();
    ASSERT_EQ(played, 0);
    printf("%d shaped datagrams before the stream\n", noiseSent);
    EXPECT_GT(noiseSent, 300);
    ASSERT_TRUE(test::WaitFor([&] { return host.WrittenSize() >= 2u * 192000; }, 20000));
    plugin->Stop();
    EXPECT_EQ(ArgsOf(HostFn::Open, 5), (std::vector<int>{48000, 2, 16, -1, -1}));
    EXPECT_EQ(ArgsOf(HostFn::SetInfo, 4), (std::vector<int>{320, 48, 2, 1}));
    test::PcmMatch match =
        test::ComparePcm(WrittenSamples(192000, 3), ReferenceDecode("s48_320.mp3"), 2);
    EXPECT_TRUE(match.aligned);
    EXPECT_LE(match.maxDiff, 2) << "at offset " << match.offset;
    EXPECT_GT(match.framesCompared, 48000u);
}

// Layer II and MPEG-2.5 Layer III play through the plug-in as Layer III does: the output is
// opened at the stream's rate, told its bit rate, and gets mpg123's decode within 2 LSB.
TEST_F(Input, OtherLayersAndRatesPlayAndMatchTheReference) {
    const struct {
        const char* fixture;
        int port;
        int streamBytesPerSecond;
        std::vector<int> open, info;
        int pcmBytesPerSecond;
    } cases[] = {
        {"l2_192.mp2", 27120, 24000, {44100, 2, 16, -1, -1}, {192, 44, 2, 1}, 176400},
        {"s11_32.mp3", 27121, 4000, {11025, 2, 16, -1, -1}, {32, 11, 2, 1}, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        host.Clear();
        auto sender = Send(group, c.port, c.fixture, c.streamBytesPerSecond);
        ASSERT_EQ(plugin->Play(Address(group, c.port).c_str()), 0);
        ASSERT_TRUE(test::WaitFor(
            [&] { return host.WrittenSize() >= 3u * static_cast<size_t>(c.pcmBytesPerSecond); },
            20000));
        plugin->Stop();
        EXPECT_EQ(ArgsOf(HostFn::Open, 5), c.open);
        EXPECT_EQ(ArgsOf(HostFn::SetInfo, 4), c.info);
        test::PcmMatch match =
            test::ComparePcm(WrittenSamples(c.pcmBytesPerSecond, 3), ReferenceDecode(c.fixture), 2);
        EXPECT_TRUE(match.aligned);
        EXPECT_LE(match.maxDiff, 2) << "at offset " << match.offset;
        EXPECT_GT(match.framesCompared, static_cast<size_t>(c.pcmBytesPerSecond / 4));
    }
}

// On a unicast address only the configured server is heard: another stream sent to the same
// port from 127.0.0.2, before and during the Play, changes nothing of what plays.
TEST_F(Input, UnicastPortHearsOnlyTheConfiguredServer) {
    const int port = 27130;
    ASSERT_EQ(SourceSeenFrom("127.0.0.2", 27131), "127.0.0.2");
    DatagramLoop foreign("127.0.0.1", port, Datagrams("s48_320.mp3", 1024), 6, "127.0.0.2");
    ASSERT_TRUE(test::WaitFor([&] { return foreign.Sent() > 20; }, waitMs));

    auto sender = Send("127.0.0.1", port, "s44_128.mp3", 16000);
    ASSERT_EQ(plugin->Play(Address("127.0.0.1", port).c_str()), 0);
    ASSERT_TRUE(WaitWrites(comparedBlocks));
    plugin->Stop();
    EXPECT_GT(foreign.Sent(), 100);
    EXPECT_EQ(ArgsOf(HostFn::Open, 5), (std::vector<int>{44100, 2, 16, -1, -1}));
    EXPECT_EQ(ArgsOf(HostFn::SetInfo, 4), (std::vector<int>{128, 44, 2, 1}));
    test::PcmMatch match = test::ComparePcm(WrittenSamples(stereo44BytesPerSecond, 5),
                                            ReferenceDecode("s44_128.mp3"), 2);
    EXPECT_TRUE(match.aligned);
    EXPECT_LE(match.maxDiff, 2) << "at offset " << match.offset;
    EXPECT_GT(match.framesCompared, 44100u);
}

} // namespace
