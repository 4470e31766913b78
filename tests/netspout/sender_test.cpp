// One sender through the real filter and real sockets: after detection the datagrams of
// another sender (another socket, or another RTP stream of the same socket) are counted and
// never queued, and once the played sender has been silent for a second the next sender of the
// same kind of stream is played: a restarted caster.exe on its new port, an RTP transport
// stream numbered behind the old one.
#include "Datagrams.h"

#include "ChildProcess.h"
#include "PeerSender.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace netspout_test;

const char group[] = "234.1.1.2";

ReceptionStatus StatusOf(FilterProbe* filter) {
    ReceptionStatus status = {};
    filter->GetReceptionStatus(&status);
    return status;
}

// A filter on its own port with a watchdog of one second, so that only the sender rule's own
// second tells when the lock may move.
ComPtr<FilterProbe> OpenFilter(int port) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions options = {};
    options.watchdogSeconds = 1;
    EXPECT_EQ(S_OK, filter->SetReceptionOptions(&options));
    EXPECT_EQ(S_OK, filter->SetServer(group, port));
    return filter;
}

bool WaitQueued(FilterProbe* filter, size_t packets) {
    return test::WaitFor([&] { return filter->QueueStatus().buffered >= int(packets); }, 3000);
}

// Sends datagram and expects it queued, and nothing else.
void ExpectQueuedAlone(FilterProbe* filter, test::UdpSender& sender, int port,
                       const Bytes& datagram) {
    ASSERT_TRUE(sender.Send(group, port, datagram));
    ASSERT_TRUE(WaitQueued(filter, 1));
    const auto queued = filter->DrainQueue();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(datagram, queued[0]);
}

TEST(OneSender, AnotherSocketIsForeignUntilThePlayedOneFallsSilent) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = OpenFilter(port);
    test::UdpSender first, second;
    ASSERT_TRUE(first.Send(group, port, FrameAt(0, 500, 1)));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    filter->DrainQueue();
    const std::string played = StatusOf(filter.Get()).sender;
    EXPECT_NE("", played);
    EXPECT_EQ(0, StatusOf(filter.Get()).foreignDatagrams);

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(second.Send(group, port, FrameAt(0, 500, 0x40)));
    ASSERT_TRUE(test::WaitFor([&] { return StatusOf(filter.Get()).foreignDatagrams == 5; }, 3000));
    const std::string other = StatusOf(filter.Get()).foreignSender;
    EXPECT_NE("", other);
    EXPECT_NE(played, other);
    // The played sender's datagram comes after the other's five and is the only one queued.
    ExpectQueuedAlone(filter.Get(), first, port, FrameAt(0, 500, 2));

    // The played sender falls silent for longer than the sender rule's second.
    Sleep(1500);
    ExpectQueuedAlone(filter.Get(), second, port, FrameAt(0, 500, 0x41));
    EXPECT_EQ(other, std::string(StatusOf(filter.Get()).sender));
    // Now the first one is the other sender.
    ASSERT_TRUE(first.Send(group, port, FrameAt(0, 500, 3)));
    ASSERT_TRUE(test::WaitFor([&] { return StatusOf(filter.Get()).foreignDatagrams == 6; }, 3000));
    EXPECT_EQ(played, std::string(StatusOf(filter.Get()).foreignSender));
    EXPECT_EQ(0, filter->QueueStatus().buffered);
}

Bytes RtpOf(uint32_t ssrc, uint16_t sequence, const Bytes& payload) {
    return WithSsrc(Rtp(sequence, payload), ssrc);
}

TEST(OneSender, AnotherRtpStreamOfTheSameSocketIsForeign) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = OpenFilter(port);
    test::UdpSender sender;
    // Whole frames: each packet's header is confirmed by the next packet's.
    for (uint16_t s = 1; s <= 3; ++s)
        ASSERT_TRUE(sender.Send(group, port, RtpOf(0x11111111, s, FrameAt(0, 417, uint8_t(s)))));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    // Drained up to the third frame, so that nothing of this stream is left to come.
    const Bytes third = FrameAt(0, 417, 3);
    bool drainedThird = false;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (const Bytes& packet : filter->DrainQueue())
                drainedThird = drainedThird || packet == third;
            return drainedThird;
        },
        3000));
    ASSERT_TRUE(sender.Send(group, port, RtpOf(0x22222222, 4, FrameAt(0, 417, 0x40))));
    ASSERT_TRUE(test::WaitFor([&] { return StatusOf(filter.Get()).foreignDatagrams == 1; }, 3000));
    const Bytes own = FrameAt(0, 417, 9);
    ASSERT_TRUE(sender.Send(group, port, RtpOf(0x11111111, 5, own)));
    ASSERT_TRUE(WaitQueued(filter.Get(), 1));
    const auto queued = filter->DrainQueue();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(own, queued[0]);
    // The other stream comes from the same socket: the address names it as well.
    EXPECT_EQ(std::string(StatusOf(filter.Get()).sender),
              std::string(StatusOf(filter.Get()).foreignSender));
}

// After the played sender's second of silence only a sender of the same kind of stream takes
// its place: an RTP stream does not follow a plain one (its packets would be played as plain
// bytes), a plain one does.
TEST(OneSender, OnlyASenderOfTheSameKindTakesThePlayedOnesPlace) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = OpenFilter(port);
    test::UdpSender first, rtp, plain;
    ASSERT_TRUE(first.Send(group, port, FrameAt(0, 500, 1)));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    filter->DrainQueue();
    Sleep(1200);
    for (uint16_t s = 1; s <= 3; ++s)
        ASSERT_TRUE(rtp.Send(group, port, Rtp(s, FrameAt(0, 417, uint8_t(s)))));
    ASSERT_TRUE(test::WaitFor([&] { return StatusOf(filter.Get()).foreignDatagrams == 3; }, 3000));
    ExpectQueuedAlone(filter.Get(), plain, port, FrameAt(0, 500, 0x41));
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

Bytes Fixture(const char* name) {
    return test::ReadFileBytes(test::FixturePath(name));
}

// The bytes queued, drained for ms milliseconds (or until done says so), on each side of the
// longest spell in which none came (the end of the time counts as the end of a spell).
struct AroundTheGap {
    size_t before = 0;
    size_t after = 0;
};
template <class Done> AroundTheGap DrainAroundTheGap(FilterProbe* filter, int ms, Done done) {
    std::vector<std::pair<DWORD, size_t>> drained;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(ms) && !done()) {
        size_t bytes = 0;
        for (const Bytes& packet : filter->DrainQueue())
            bytes += packet.size();
        if (bytes > 0)
            drained.emplace_back(GetTickCount(), bytes);
        Sleep(20);
    }
    drained.emplace_back(GetTickCount(), 0);
    size_t gapEnd = 0;
    DWORD longest = 0, previous = start;
    for (size_t i = 0; i < drained.size(); ++i) {
        if (drained[i].first - previous > longest) {
            longest = drained[i].first - previous;
            gapEnd = i;
        }
        previous = drained[i].first;
    }
    AroundTheGap around;
    for (size_t i = 0; i < drained.size(); ++i)
        (i < gapEnd ? around.before : around.after) += drained[i].second;
    return around;
}

// 128 kbit/s: 16000 bytes a second.
constexpr size_t BytesPerSecond = 16000;

// caster.exe takes a new source port each time it starts, as ffmpeg and VLC do. Ended and
// started again, it plays on about a second after its first datagram, not after the watchdog's
// ten seconds (the reception keeps the default).
TEST(SenderChange, ARestartedCasterPlaysOnWithinAboutASecond) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer(group, port));
    const std::string cast = Quoted(test::BinPath("caster.exe")) + " --quiet --loop --ttl 0 " +
                             Quoted(test::FixturePath("s44_128.mp3")) + " " + group + ":" +
                             std::to_string(port);
    ChildProcess first, restarted;
    ASSERT_TRUE(first.Start(cast)) << "caster.exe";
    ASSERT_TRUE(WaitDetected(filter.Get(), 5000));
    ASSERT_TRUE(WaitQueued(filter.Get(), 8));
    const std::string played = StatusOf(filter.Get()).sender;
    first.Wait(0);
    ASSERT_TRUE(restarted.Start(cast)) << "caster.exe";
    const AroundTheGap around = DrainAroundTheGap(filter.Get(), 5000, [] { return false; });
    restarted.Wait(0);
    EXPECT_NE(played, std::string(StatusOf(filter.Get()).sender));
    // Of the 5 s: the restart's start and the sender rule's second are missing at most.
    EXPECT_GE(around.after, 5 * BytesPerSecond / 2) << around.before << " bytes before the gap";
}

// ffmpeg restarted on the same source port (localport=) sends with a new SSRC and a new random
// numbering: a restart of the played sender, which plays on about a second after it.
TEST(SenderChange, AnRtpSenderRestartedOnItsPortPlaysOn) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer(group, port));
    const std::string dir = "/tmp/lumaplay-senders-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(WinePath(dir).c_str(), nullptr);
    auto send = [&](int seconds) {
        return "ffmpeg -nostdin -v error -re -t " + std::to_string(seconds) + " -i '" +
               UnixPath(test::FixturePath("s44_128.mp3")) + "' -c:a copy -f rtp 'rtp://" + group +
               ":" + std::to_string(port) + "?ttl=0&localport=" + std::to_string(port + 20000) +
               "'";
    };
    PeerSender ffmpeg(dir, "restarted");
    ASSERT_TRUE(ffmpeg.Start(send(2) + " && " + send(5)));
    ASSERT_TRUE(WaitDetected(filter.Get(), 5000)) << ffmpeg.Output();
    const AroundTheGap around =
        DrainAroundTheGap(filter.Get(), 15000, [&] { return ffmpeg.Wait(0) != -1; });
    EXPECT_EQ(0, ffmpeg.Wait(3000)) << ffmpeg.Output();
    EXPECT_GT(around.before, 0u);
    // Of the second run's 5 s: its start and the sender rule's second are missing at most.
    EXPECT_GE(around.after, 5 * BytesPerSecond / 2) << around.before << " bytes before the gap";
}

// The new sender's numbering starts wherever it chose, here far behind the old sender's: once
// the old one has been silent for the second, the new one's stream is played.
TEST(SenderChange, AnRtpTransportStreamNumberedBehindTheOldOnePlays) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = OpenFilter(port);
    const Bytes ts = Fixture("ts/mp3.ts");
    test::UdpSender first, second;
    const std::vector<Bytes> old = TsInRtp(ts, 0xAAAA0001, 5000);
    for (size_t i = 0; i < old.size() / 2; ++i) {
        ASSERT_TRUE(first.Send(group, port, old[i]));
        Sleep(2);
    }
    ASSERT_TRUE(WaitDetected(filter.Get()));
    EXPECT_FALSE(DrainUntilQuiet(filter.Get()).empty());
    const std::string played = StatusOf(filter.Get()).sender;
    Sleep(1200);
    for (const Bytes& packet : TsInRtp(ts, 0xBBBB0002, 100)) {
        ASSERT_TRUE(second.Send(group, port, packet));
        Sleep(2);
    }
    // From the new sender's first tables on: nearly the whole file's audio.
    EXPECT_GT(DrainUntilQuiet(filter.Get()).size(), Fixture("ts/tune.mp3").size() / 2);
    EXPECT_NE(played, std::string(StatusOf(filter.Get()).sender));
}

// Two RTP transport streams from one socket, both live for longer than the sender rule's
// second: the one that revealed the stream is played as if it were alone, the other is counted.
TEST(SenderChange, ASecondLiveRtpTransportStreamNeverMixesIn) {
    const std::vector<Bytes> own = TsInRtp(Fixture("ts/mp3.ts"), 0xAAAA0001, 100);
    const Bytes alone = QueuedOf(own);
    ASSERT_GT(alone.size(), 16000u);

    const int port = NextPort();
    ComPtr<FilterProbe> filter = OpenFilter(port);
    test::UdpSender sender;
    const size_t head = 5;
    for (size_t i = 0; i < head; ++i)
        ASSERT_TRUE(sender.Send(group, port, own[i]));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    // Another program's stream, numbered just ahead of the played one.
    const std::vector<Bytes> other =
        TsInRtp(Fixture("ts/mp2.ts"), 0xBBBB0002, static_cast<uint16_t>(100 + head + 3));
    int others = 0;
    Bytes queued;
    for (size_t i = head; i < own.size(); ++i) {
        ASSERT_TRUE(sender.Send(group, port, other[i % other.size()]));
        ++others;
        ASSERT_TRUE(sender.Send(group, port, own[i]));
        Sleep(25);
        for (const Bytes& packet : filter->DrainQueue())
            queued.insert(queued.end(), packet.begin(), packet.end());
    }
    const Bytes rest = DrainUntilQuiet(filter.Get());
    queued.insert(queued.end(), rest.begin(), rest.end());
    EXPECT_EQ(others, StatusOf(filter.Get()).foreignDatagrams);
    EXPECT_TRUE(queued == alone) << queued.size() << " bytes queued, " << alone.size() << " alone";
}

} // namespace
