// What player.exe says when the plug-in's Play fails, one case per cause, each with its
// sentence; and one sender played while a second sends to the same group and port. The
// senders are this test's own sockets, inside the namespace.
#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace test;

const char group[] = "234.1.1.2";

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// What a case sends while player.exe waits for its stream.
// RandomFromOther sends random bytes to 127.0.0.1 (a unicast reception's port) from 127.0.0.1.
// The Rtp feeds send random payloads under payload type 9 (G.722), 10 (L16) or 97 (dynamic).
enum class Feed {
    Nothing,
    RandomBytes,
    RtpG722,
    Ac3Ts,
    VideoTs,
    RandomFromOther,
    RtpL16,
    RtpDynamic
};

// A transport stream fixture in datagrams of seven TS packets, as VLC and IPTV send it.
std::vector<std::vector<uint8_t>> TsDatagrams(const char* fixture) {
    const std::vector<uint8_t> ts = ReadFileBytes(FixturePath(fixture));
    std::vector<std::vector<uint8_t>> datagrams;
    for (size_t at = 0; at + 1316 <= ts.size(); at += 1316)
        datagrams.emplace_back(ts.begin() + at, ts.begin() + at + 1316);
    return datagrams;
}

// Sends until stop, every 20 ms: random bytes, RTP packets of 16-bit PCM (payload type 10, as
// PulseAudio's RTP sender makes them), or a transport stream (looping).
void SendFeed(Feed feed, int port, const std::atomic<bool>* stop) {
    if (feed == Feed::Nothing)
        return;
    UdpSender sender;
    if (feed == Feed::Ac3Ts || feed == Feed::VideoTs) {
        const auto datagrams = TsDatagrams(feed == Feed::Ac3Ts ? "ts/ac3.ts" : "ts/video.ts");
        for (size_t i = 0; !*stop && !datagrams.empty(); i = (i + 1) % datagrams.size()) {
            sender.Send(group, port, datagrams[i]);
            Sleep(20);
        }
        return;
    }
    std::mt19937 random(port);
    const char* to = feed == Feed::RandomFromOther ? "127.0.0.1" : group;
    std::uint16_t sequence = 100;
    std::uint32_t timestamp = 0;
    const bool rtp = feed == Feed::RtpG722 || feed == Feed::RtpL16 || feed == Feed::RtpDynamic;
    const uint8_t payloadType = feed == Feed::RtpG722 ? 9 : feed == Feed::RtpL16 ? 10 : 97;
    while (!*stop) {
        std::vector<uint8_t> datagram(rtp ? 12 + 1280 : 1024);
        for (uint8_t& b : datagram)
            b = static_cast<uint8_t>(random());
        if (rtp) {
            const uint8_t header[12] = {0x80,
                                        payloadType,
                                        uint8_t(sequence >> 8),
                                        uint8_t(sequence),
                                        uint8_t(timestamp >> 24),
                                        uint8_t(timestamp >> 16),
                                        uint8_t(timestamp >> 8),
                                        uint8_t(timestamp),
                                        0x12,
                                        0x34,
                                        0x56,
                                        0x78};
            std::copy(header, header + 12, datagram.begin());
            ++sequence;
            timestamp += 320;
        }
        sender.Send(to, port, datagram);
        Sleep(20);
    }
}

struct RefusalCase {
    const char* name;
    std::string address;
    Feed feed;
    bool holdPort;        // another socket owns the port first
    const char* sentence; // what player.exe's failure line must hold
};

struct Outcome {
    int code = -1;
    std::string log;
    std::string problem;
};

Outcome RunCase(const RefusalCase& c, int port) {
    Outcome out;
    SOCKET held = INVALID_SOCKET;
    if (c.holdPort) {
        held = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<u_short>(port));
        if (held == INVALID_SOCKET ||
            bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at) == SOCKET_ERROR) {
            out.problem = "cannot hold the port";
            return out;
        }
    }
    std::atomic<bool> stop{false};
    std::thread feeder(SendFeed, c.feed, port, &stop);
    const std::string logPath = TempPath(std::string("refusal_") + c.name + ".log");
    ChildProcess player;
    if (!player.Start(Quoted(test::BinPath("player.exe")) + " --quiet --output null " +
                          Quoted(c.address),
                      logPath))
        out.problem = "cannot start player.exe";
    else
        out.code = player.Wait(30000);
    stop = true;
    feeder.join();
    if (held != INVALID_SOCKET)
        closesocket(held);
    out.log = test::ReadTextFile(logPath);
    DeleteFileA(logPath.c_str());
    return out;
}

TEST(PlayerRefusals, EachFailedPlaySaysWhy) {
    const int base = 27440;
    auto at = [&](int i) { return std::string(group) + ":" + std::to_string(base + i) + "/"; };
    const std::vector<RefusalCase> cases = {
        {"nothing", "udp://" + at(0), Feed::Nothing, false,
         "nothing was received on port 27440 within about 2 s."},
        {"random", "udp://" + at(1), Feed::RandomBytes, false, "not MPEG audio."},
        {"g722_rtp", "udp://" + at(2), Feed::RtpG722, false,
         "RTP payload type 9: not MPEG audio (G.722)."},
        {"bad_option", "udp://" + at(3) + "?ifce=127.0.0.1", Feed::Nothing, false,
         "the option \"ifce=127.0.0.1\" is unknown; options: "},
        {"bad_source", "udp://1.2.3@" + at(4), Feed::Nothing, false,
         "the source of 1.2.3@234.1.1.2 is malformed"},
        {"port_in_use", "udp://127.0.0.1:27445/", Feed::Nothing, true,
         "port 27445 is in use by another program."},
        {"named_server", "udp://localhost:27446/", Feed::Nothing, false,
         "the server localhost is no numeric IPv4 address."},
        {"ac3_ts", "udp://" + at(7), Feed::Ac3Ts, false, "transport stream: no MPEG audio (AC-3)."},
        {"video_ts", "udp://" + at(8), Feed::VideoTs, false, "transport stream: no audio."},
        // The port as other players write it, with nothing after it.
        {"port_without_slash", "udp://" + std::string(group) + ":27449", Feed::Nothing, false,
         "nothing was received on port 27449 within about 2 s."},
        {"latency_out_of_range", "udp://" + at(10) + "?latency=50", Feed::Nothing, false,
         "the option \"latency=50\" is wrong: latency takes 200 to 6000 ms; options: "
         "iface=ADAPTER, latency=200-6000, program=1-65535, format=L24/48000/2, channels=N,M."},
        {"port_out_of_range", "udp://" + std::string(group) + ":70000", Feed::Nothing, false,
         "the port \"70000\" is no number from 1 to 65535."},
        {"interface_not_local", "udp://" + at(12) + "?iface=192.0.2.9", Feed::Nothing, false,
         "192.0.2.9 is not an address of this computer."},
        // A unicast address naming another server than the one that sends to the port.
        {"other_server", "udp://127.0.0.3:27453/", Feed::RandomFromOther, false,
         "datagrams from 127.0.0.1:"},
        // PCM under a dynamic type that neither a description nor the address names.
        {"dynamic_unnamed", "udp://" + at(14), Feed::RtpDynamic, false,
         "RTP payload type 97: a dynamic type; name its format with ?format=L24/48000/2 or open "
         "its .sdp."},
        // A named format overrides no static type's own.
        {"format_of_another", "udp://" + at(15) + "?format=L24/48000/2", Feed::RtpL16, false,
         "RTP payload type 10 is L16/44100/2, not ?format=L24/48000/2."},
        {"channel_missing", "udp://" + at(16) + "?channels=3", Feed::RtpL16, false,
         "RTP payload type 10: the stream (L16 44.1 kHz 2 ch) has no channel 3."},
    };
    std::vector<std::future<Outcome>> runs;
    for (size_t i = 0; i < cases.size(); ++i)
        runs.push_back(std::async(std::launch::async, RunCase, cases[i], base + int(i)));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Outcome out = runs[i].get();
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(out.problem.empty()) << out.problem;
        EXPECT_EQ(1, out.code) << out.log;
        const std::string line = "player: Play answered -1 for " + cases[i].address + ": ";
        const size_t found = out.log.find(line);
        ASSERT_NE(std::string::npos, found) << out.log;
        const std::string told = out.log.substr(found, out.log.find('\n', found) - found);
        EXPECT_NE(std::string::npos, told.find(cases[i].sentence)) << told;
    }
    // What a case that received something names: the datagrams and their sender.
    const Outcome random = RunCase(cases[1], base + 1);
    EXPECT_NE(std::string::npos, random.log.find(" datagrams from ")) << random.log;
    // And what the address wanted instead.
    const Outcome other = RunCase(cases[13], base + 13);
    EXPECT_NE(std::string::npos, other.log.find(", which is not the server 127.0.0.3."))
        << other.log;
}

// A second sender on the group and port while the first plays: the first one's stream plays
// whole and the second one's datagrams are counted against its address.
TEST(PlayerOneSender, ASecondSenderIsCountedNotPlayed) {
    const int port = 27458;
    const std::string address = "udp://" + std::string(group) + ":" + std::to_string(port) + "/";
    const std::string wavPath = TempPath("one_sender.wav");
    const std::string logPath = TempPath("one_sender.log");
    ChildProcess player;
    ASSERT_TRUE(player.Start(Quoted(test::BinPath("player.exe")) + " --idle 5 --wav " +
                                 Quoted(wavPath) + " " + address,
                             logPath));
    ASSERT_TRUE(WaitForListener(port, group, 20000));
    ChildProcess caster;
    ASSERT_TRUE(caster.Start(Quoted(test::BinPath("caster.exe")) + " --quiet --ttl 0 " +
                             Quoted(test::FixturePath("s44_128.mp3")) + " " + address));
    // The second sender starts once the first one's stream has been found, from another
    // local address, with plain MPEG audio of another tune: played, it would show at once.
    Sleep(3000);
    std::thread second([&] {
        UdpSender sender("127.0.0.2");
        const auto datagrams = Split(test::ReadFileBytes(test::FixturePath("s48_320.mp3")));
        SendPaced(sender, group, port, datagrams, 320000 / 8);
    });
    const int code = player.Wait(90000);
    second.join();
    caster.Wait(10000);
    const std::string log = test::ReadTextFile(logPath);
    const WavFile wav = ReadWav(wavPath);
    DeleteFileA(wavPath.c_str());
    DeleteFileA(logPath.c_str());
    ASSERT_EQ(0, code) << log;
    ASSERT_TRUE(wav.valid) << log;
    const std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath("s44_128.raw"));
    const PcmMatch match = ComparePcm(wav.Samples(), ref, 2);
    ASSERT_TRUE(match.aligned) << log;
    EXPECT_LE(match.maxDiff, 2) << log;
    // Nearly the whole tune: what the first sender sent, less the detection's lead-in.
    EXPECT_GE(match.framesCompared, ref.size() / 2 * 8 / 10) << log;
    // The count rises while the second one sends.
    int first = 0, last = 0;
    for (size_t at = log.find(" foreign from "); at != std::string::npos;
         at = log.find(" foreign from ", at + 1)) {
        const size_t start = log.rfind("  ", at - 1);
        const int count = std::atoi(log.c_str() + start + 2);
        first = first ? first : count;
        last = count;
    }
    EXPECT_GT(first, 0) << log;
    EXPECT_GT(last, first) << log;
}

} // namespace
