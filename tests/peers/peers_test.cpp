// Peer senders: ffmpeg, VLC and GStreamer send a stream to a group inside the namespace, each
// started as its users start it, in plain MPEG audio and in RTP; player.exe plays each through
// in_ravel.dll, the registered filters and Wine's decoder into a WAV file, which must be one
// unbroken stretch of mpg123's decode from at most half a second into the stream. The player
// stops after 5 s of the 8 s stream, before the senders end. Transport streams (VLC's default,
// ffmpeg's and GStreamer's muxers, bare and in RTP), RFC 2250 under a dynamic payload type and
// in fragments, each program of a two-program stream chosen by "?program=", and Layer II that
// ffmpeg encodes from the sweeps as it sends them, plain and in RTP, and sent by VLC in a
// transport stream. A session description file that ffmpeg writes (-sdp_file) plays by its
// name, and one of a format not played (G.722) is refused with its reason; the sessions that ffmpeg
// (-f sap) and VLC (its sap and name options) announce play by name (sap://NAME), one at a
// time, since each player's session directory listens on the one SAP port. All cases run at
// once, each on its own port; player.exe --list lists what ffmpeg, VLC and PulseAudio's
// module-rtp-send announce. ffmpeg's PCM over RTP (L16 under payload types 10 and 11, G.711
// under 0 and 8, and under its dynamic type L24 and L16 at 48 kHz, named by its description (a
// file, or announced with SAP) or by the address's ?format=) plays through no decoder, sample for
// sample what ffmpeg sent, and of four channels the first two or the two that ?channels= chooses;
// the dynamic type named by neither is refused with how to name it. L24 plays at 24 bits where the
// output takes them, and dithered to 16 where it refuses them. ffmpeg's AAC (ADTS over UDP, ADTS
// and LATM in transport streams, RFC 3640 and RFC 6416 by their descriptions) plays from its
// first frame as ffmpeg decodes it.
#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "PcmSegments.h"
#include "PeerSender.h"
#include "WavFile.h"
#include "WideSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace {

const char group[] = "234.1.1.2";
// Wine's decoder and mpg123 round differently by a step or two.
const int tolerance = 2;
const int sampleRate = 44100;

// VLC refuses to run as root.
const std::string AsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";

struct PeerCase {
    std::string name;
    int kbps;
    std::string command; // FILE, GROUP and PORT stand for the fixture, the group and the port
    bool plays;          // false: the stream is refused
    int port;
    std::string query; // the address's options ("?program=2"), "" for none
    std::string file;  // what FILE stands for
    // Run to its end before the player starts ("" for nothing): writes the description that
    // player.exe then plays, by its file name (opened) instead of the address.
    std::string prepare = "";
    std::string opened = "";
    // What the refusal of a stream that is not played says.
    std::string reason = "";
    // More of player.exe's options ("--max-bits 16"), "" for none.
    std::string playerOptions = "";
    // Played by graphplay.exe into the sink (a WAV of what the sink takes) instead of
    // player.exe.
    bool graphplay = false;
};

std::vector<PeerCase> Cases() {
    const struct {
        const char* name;
        const char* command;
        bool plays;
        int onlyKbps;      // 0: at both bit rates
        const char* query; // the address's options
    } senders[] = {
        {"ffmpeg_mp3",
         "ffmpeg -nostdin -v error -re -i FILE -c:a copy -f mp3 'udp://GROUP:PORT?ttl=0'", true, 0,
         ""},
        {"ffmpeg_rtp",
         "ffmpeg -nostdin -v error -re -i FILE -c:a copy -f rtp 'rtp://GROUP:PORT?ttl=0'", true, 0,
         ""},
        {"vlc_raw",
         "cvlc -q --play-and-exit FILE --sout '#std{access=udp,mux=raw,dst=GROUP:PORT}' --ttl 0",
         true, 0, ""},
        {"vlc_rtp", "cvlc -q --play-and-exit FILE --sout '#rtp{dst=GROUP,port=PORT}' --ttl 0", true,
         0, ""},
        {"gst_raw",
         "gst-launch-1.0 -q filesrc location=FILE ! mpegaudioparse ! clocksync ! udpsink "
         "host=GROUP port=PORT ttl-mc=0",
         true, 0, ""},
        {"gst_rtp",
         "gst-launch-1.0 -q filesrc location=FILE ! mpegaudioparse ! clocksync ! rtpmpapay ! "
         "udpsink host=GROUP port=PORT ttl-mc=0",
         true, 0, ""},
        // VLC's default mux: seven 188-byte transport packets per datagram.
        {"vlc_ts", "cvlc -q --play-and-exit FILE --sout '#std{access=udp,dst=GROUP:PORT}' --ttl 0",
         true, 0, ""},
        // ffmpeg's default packet size, 1472 bytes: transport packets cut across datagrams.
        {"ffmpeg_ts",
         "ffmpeg -nostdin -v error -re -i FILE -c:a copy -f mpegts 'udp://GROUP:PORT?ttl=0'", true,
         0, ""},
        {"ffmpeg_ts_1316",
         "ffmpeg -nostdin -v error -re -i FILE -c:a copy -f mpegts "
         "'udp://GROUP:PORT?ttl=0&pkt_size=1316'",
         true, 0, ""},
        {"ffmpeg_rtp_mpegts",
         "ffmpeg -nostdin -v error -re -i FILE -c:a copy -f rtp_mpegts 'rtp://GROUP:PORT?ttl=0'",
         true, 0, ""},
        {"gst_ts",
         "gst-launch-1.0 -q filesrc location=FILE ! mpegaudioparse ! clocksync ! mpegtsmux "
         "alignment=7 ! udpsink host=GROUP port=PORT ttl-mc=0",
         true, 0, ""},
        {"gst_rtp_ts",
         "gst-launch-1.0 -q filesrc location=FILE ! mpegaudioparse ! clocksync ! mpegtsmux "
         "alignment=7 ! rtpmp2tpay ! udpsink host=GROUP port=PORT ttl-mc=0",
         true, 0, ""},
        // RFC 2250 under a dynamic payload type.
        {"ffmpeg_rtp_96",
         "ffmpeg -nostdin -v error -re -i FILE -c:a copy -f rtp -payload_type 96 "
         "'rtp://GROUP:PORT?ttl=0'",
         true, 0, ""},
        // Every frame in two fragments.
        {"gst_rtp_mtu400",
         "gst-launch-1.0 -q filesrc location=FILE ! mpegaudioparse ! clocksync ! rtpmpapay "
         "mtu=400 ! udpsink host=GROUP port=PORT ttl-mc=0",
         true, 0, ""},
        // Two programs, 128 and 320 kbit/s: the address chooses each.
        {"ffmpeg_two_programs_1",
         "ffmpeg -nostdin -v error -re -i peer44_128.mp3 -re -i peer44_320.mp3 -map 0:a -map 1:a "
         "-c copy -program program_num=1:st=0 -program program_num=2:st=1 -f mpegts "
         "'udp://GROUP:PORT?ttl=0&pkt_size=1316'",
         true, 128, "?program=1"},
        {"ffmpeg_two_programs_2",
         "ffmpeg -nostdin -v error -re -i peer44_128.mp3 -re -i peer44_320.mp3 -map 0:a -map 1:a "
         "-c copy -program program_num=1:st=0 -program program_num=2:st=1 -f mpegts "
         "'udp://GROUP:PORT?ttl=0&pkt_size=1316'",
         true, 320, "?program=2"},
    };
    std::vector<PeerCase> cases;
    int port = 28100;
    for (int kbps : {128, 320}) {
        for (const auto& s : senders) {
            if ((!s.plays && kbps != 128) || (s.onlyKbps != 0 && s.onlyKbps != kbps))
                continue;
            std::string command = s.command;
            if (command.rfind("cvlc", 0) == 0)
                command = AsNobody + command;
            // RTP senders send their control packets to the next port up.
            cases.push_back({std::string(s.name) + "_" + std::to_string(kbps), kbps, command,
                             s.plays, port, s.query, "peer44_" + std::to_string(kbps) + ".mp3"});
            port += 2;
        }
    }
    // Layer II, encoded from the sweeps while it is sent.
    const struct {
        const char* name;
        const char* command;
    } layerTwo[] = {
        {"ffmpeg_mp2",
         "ffmpeg -nostdin -v error -re -i FILE -c:a mp2 -b:a 192k -f mp2 'udp://GROUP:PORT?ttl=0'"},
        {"ffmpeg_mp2_rtp",
         "ffmpeg -nostdin -v error -re -i FILE -c:a mp2 -b:a 192k -f rtp 'rtp://GROUP:PORT?ttl=0'"},
    };
    for (const auto& s : layerTwo) {
        cases.push_back({s.name, 192, s.command, true, port, "", "peer44.wav"});
        port += 2;
    }
    // VLC's transport stream of a Layer II file: about two pieces per frame, which Wine's Layer
    // II decoder once held on to until the source had no buffer left.
    cases.push_back({"vlc_ts_mp2", 192,
                     AsNobody + "cvlc -q --play-and-exit FILE --sout "
                                "'#std{access=udp,dst=GROUP:PORT}' --ttl 0",
                     true, port, "", "peer44_192.mp2"});
    port += 2;
    // Session description files as ffmpeg writes them for its RTP streams: a first run of a
    // moment writes the file, the second sends the stream it describes.
    const struct {
        const char* name;
        const char* codec;
        bool plays;
        const char* reason;
    } described[] = {
        {"ffmpeg_sdp_file", "-c:a copy", true, ""},
        {"ffmpeg_sdp_file_g722", "-c:a g722 -ar 16000 -ac 1", false,
         "SDP: the session's audio is G722 (payload type 9), not played"},
    };
    // Announced sessions, played by name; the player listens before the announcer starts.
    const struct {
        const char* name;
        const char* command;
        const char* opened;
    } announced[] = {
        {"ffmpeg_sap",
         "ffmpeg -nostdin -v error -re -i FILE -c:a copy -metadata title='Peer Radio' -f sap "
         "'sap://GROUP:PORT?announce_addr=224.2.127.254&ttl=0'",
         "sap://Peer%20Radio"},
        {"vlc_sap",
         "cvlc -q --play-and-exit FILE --sout '#rtp{dst=GROUP,port=PORT,sap,name=Peer VLC}' "
         "--ttl 0",
         "sap://Peer%20VLC"},
    };
    for (const auto& s : announced) {
        std::string command = s.command;
        if (command.rfind("cvlc", 0) == 0)
            command = AsNobody + command;
        PeerCase c = {s.name, 128, command, true, port, "", "peer44_128.mp3"};
        c.opened = s.opened;
        cases.push_back(c);
        port += 2;
    }
    for (const auto& s : described) {
        const std::string send = std::string("ffmpeg -nostdin -v error -re -i FILE ") + s.codec +
                                 " -f rtp 'rtp://GROUP:PORT?ttl=0'";
        PeerCase c = {s.name, 128, send, s.plays, port, "", "peer44_128.mp3"};
        c.prepare = std::string("ffmpeg -nostdin -v error -t 0.1 -i FILE ") + s.codec +
                    " -metadata title='Radio One' -f rtp -sdp_file " + s.name +
                    ".sdp 'rtp://GROUP:PORT?ttl=0'";
        c.opened = std::string(s.name) + ".sdp";
        c.reason = s.reason;
        cases.push_back(c);
        port += 2;
    }
    // L24 under ffmpeg's dynamic type, neither described nor named: refused with how to name it.
    PeerCase unnamed = {"ffmpeg_l24_unnamed",
                        0,
                        "ffmpeg -nostdin -v error -re -i FILE -c:a pcm_s24be -f rtp "
                        "'rtp://GROUP:PORT?ttl=0'",
                        false,
                        28286,
                        "",
                        "peer48_24.wav"};
    unnamed.reason = "RTP payload type 97: a dynamic type; name its format with "
                     "?format=L24/48000/2 or open its .sdp";
    cases.push_back(unnamed);
    // AAC in RTP without its description: refused with where its config is.
    PeerCase aac = {"ffmpeg_rtp_aac_undescribed",
                    0,
                    "ffmpeg -nostdin -v error -re -i FILE -c:a aac -b:a 128k -f rtp "
                    "'rtp://GROUP:PORT?ttl=0'",
                    false,
                    28350,
                    "",
                    "peer44.wav"};
    aac.reason = "RTP payload type 97: AAC (RFC 3640); open its .sdp, which names its config";
    cases.push_back(aac);
    return cases;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.replace(at, what.size(), with), at += with.size();
    return text;
}

std::string Fixture(int kbps, const char* extension) {
    return std::string(PEER_FIXTURE_DIR "/peer44_") + std::to_string(kbps) + extension;
}

// A folder everyone can read (VLC runs as nobody), holding a copy of each fixture.
std::string SharedDir() {
    static const std::string dir = [] {
        const std::string d = "/tmp/lumaplay-peers-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(WinePath(d).c_str(), nullptr);
        for (int kbps : {128, 320}) {
            const std::string name = "/peer44_" + std::to_string(kbps) + ".mp3";
            CopyFileA(WinePath(Fixture(kbps, ".mp3")).c_str(), WinePath(d + name).c_str(), FALSE);
        }
        for (const char* name : {"/peer44.wav", "/peer44_192.mp2", "/peer48_24.wav",
                                 "/peer44_aac.aac", "/peer44_latm.ts"})
            CopyFileA(WinePath(std::string(PEER_FIXTURE_DIR) + name).c_str(),
                      WinePath(d + name).c_str(), FALSE);
        return d;
    }();
    return dir;
}

struct RunResult {
    std::string problem; // set when the run itself could not be made
    int playerCode = -1, senderCode = -1;
    std::string log, senderOutput;
    WavFile wav;
};

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

RunResult RunPeer(const PeerCase& c) {
    RunResult result;
    const std::string dir = SharedDir();
    const std::string wavPath = TempPath(c.name + ".wav");
    const std::string logPath = TempPath(c.name + ".log");
    const std::string address =
        "udp://" + std::string(group) + ":" + std::to_string(c.port) + "/" + c.query;
    std::string command = Replace(c.command, "FILE", c.file);
    command = Replace(Replace(command, "GROUP", group), "PORT", std::to_string(c.port));
    PeerSender sender(dir, c.name);
    if (!c.prepare.empty()) {
        PeerSender writer(dir, c.name + "_prepare");
        const std::string prepare =
            Replace(Replace(Replace(c.prepare, "FILE", c.file), "GROUP", group), "PORT",
                    std::to_string(c.port));
        if (!writer.Start(prepare) || writer.Wait(30000) != 0) {
            result.problem = "the description was not written: " + writer.Output();
            return result;
        }
    }
    ChildProcess player;
    const bool byAnnouncement = c.opened.rfind("sap://", 0) == 0;
    const std::string opened = byAnnouncement ? c.opened : WinePath(dir + "/" + c.opened);
    const std::string what = c.opened.empty() ? address : Quoted(opened);
    const std::string playerCommand =
        c.graphplay ? Quoted(test::BinPath("graphplay.exe")) +
                          " --seconds 8 --renderer sink --wav " + Quoted(wavPath) + " " + what
                    : Quoted(test::BinPath("player.exe")) + " --quiet --seconds 5 --idle 4 " +
                          c.playerOptions + " --wav " + Quoted(wavPath) + " " + what;
    // One player at a time listens for announcements: each must hear its announcer's first.
    static std::mutex announcedTurn;
    std::unique_lock<std::mutex> turn(announcedTurn, std::defer_lock);
    if (byAnnouncement) {
        turn.lock();
        const int listeners = UdpSocketsOn(9875);
        if (!player.Start(playerCommand, logPath))
            result.problem = "cannot start player.exe";
        else if (!test::WaitFor([&] { return UdpSocketsOn(9875) > listeners; }, 20000) ||
                 !WaitForListener(9875, "224.2.127.254", 20000))
            result.problem = "player.exe never listened for announcements";
        else if (!sender.Start(command))
            result.problem = "cannot start the sender";
    } else if (c.plays) {
        // Listen first, so the player hears the stream from its first datagram.
        if (!player.Start(playerCommand, logPath))
            result.problem = "cannot start player.exe";
        else if (!WaitForListener(c.port, group, 20000))
            result.problem = "player.exe never joined the group";
        else if (!sender.Start(command))
            result.problem = "cannot start the sender";
    } else {
        // The refused stream is on the air for the whole Play.
        if (!sender.Start(command))
            result.problem = "cannot start the sender";
        else {
            Sleep(1500);
            if (!player.Start(playerCommand, logPath))
                result.problem = "cannot start player.exe";
        }
    }
    result.playerCode = player.Wait(90000);
    result.senderCode = sender.Wait(30000);
    result.senderOutput = sender.Output();
    result.log = test::ReadTextFile(logPath);
    result.wav = ReadWav(wavPath);
    DeleteFileA(wavPath.c_str());
    DeleteFileA(logPath.c_str());
    return result;
}

class Peers : public ::testing::TestWithParam<PeerCase> {
protected:
    static void SetUpTestSuite() {
        for (const PeerCase& c : Cases())
            runs()[c.name] = std::async(std::launch::async, RunPeer, c).share();
    }
    static std::map<std::string, std::shared_future<RunResult>>& runs() {
        static std::map<std::string, std::shared_future<RunResult>> r;
        return r;
    }
};

TEST_P(Peers, PlaysTheStreamOrRefusesIt) {
    const PeerCase& c = GetParam();
    const RunResult& r = runs()[c.name].get();
    ASSERT_TRUE(r.problem.empty()) << r.problem << "\n" << r.log;
    EXPECT_EQ(r.senderCode, 0) << "the sender failed or is missing:\n" << r.senderOutput;
    if (!c.plays) {
        EXPECT_EQ(r.playerCode, 1) << r.log;
        EXPECT_NE(r.log.find("Play answered -1"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(c.reason), std::string::npos) << r.log;
        EXPECT_TRUE(!r.wav.valid || r.wav.data.empty()) << "audio was written";
        return;
    }
    ASSERT_EQ(r.playerCode, 0) << r.log << "\nsender:\n" << r.senderOutput;
    char expected[96];
    snprintf(expected, sizeof expected, "player: stream %d kbit/s, 44 kHz, 2 channels", c.kbps);
    EXPECT_NE(r.log.find(expected), std::string::npos) << r.log;
    ASSERT_TRUE(r.wav.valid) << "player.exe wrote no WAV file";
    EXPECT_EQ(r.wav.sampleRate, sampleRate);
    ASSERT_EQ(r.wav.channels, 2);
    EXPECT_EQ(r.wav.bits, 16);

    const std::vector<int16_t> ref = test::ReadPcm16(Fixture(c.kbps, ".raw"));
    ASSERT_GT(ref.size(), 2u * sampleRate * 7);
    const std::vector<int16_t> got = r.wav.Samples();
    const std::vector<PcmSegment> segments = FindSegments(got, ref, 2, tolerance, sampleRate / 10);
    const std::string picture = Describe(segments, sampleRate);
    printf("%s:\n%s", c.name.c_str(), picture.c_str());
    ASSERT_EQ(segments.size(), 1u) << picture;
    const PcmSegment& s = segments[0];
    EXPECT_LE(s.refStart, sampleRate / 2) << picture;
    EXPECT_LE(s.gotStart, sampleRate / 4) << picture;
    EXPECT_GE(s.frames, 4 * sampleRate) << picture;
    EXPECT_LE(s.maxDiff, tolerance) << picture;
}

INSTANTIATE_TEST_SUITE_P(Senders, Peers, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                             return info.param.name;
                         });

struct PcmPeerCase {
    PeerCase peer;
    int sampleRate, channels;
    const char* reference; // what the player must write, in the peer fixtures
    int bits = 16;         // the reference's sample size
};

std::vector<PcmPeerCase> PcmCases() {
    const std::string send = "ffmpeg -nostdin -v error -re -i FILE ";
    const std::string to = " -f rtp 'rtp://GROUP:PORT?ttl=0'";
    auto peer = [&](const char* name, const char* codec, int port) {
        return PeerCase{name, 0, send + codec + to, true, port, "", "peer44.wav"};
    };
    // Under a dynamic type (ffmpeg's 97): named by the address, or by the description that
    // ffmpeg writes in a first run of a moment.
    auto named = [&](const char* name, const char* codec, int port, const char* query) {
        return PeerCase{name, 0, send + codec + to, true, port, query, "peer48_24.wav"};
    };
    // L24 in mono here; in stereo, at the output's width, in PcmDepth below.
    PeerCase described = named("ffmpeg_l24_sdp_file", "-c:a pcm_s24be -ac 1", 28280, "");
    described.prepare = "ffmpeg -nostdin -v error -t 0.1 -i FILE -c:a pcm_s24be -ac 1 -f rtp "
                        "-sdp_file ffmpeg_l24_sdp_file.sdp 'rtp://GROUP:PORT?ttl=0'";
    described.opened = "ffmpeg_l24_sdp_file.sdp";
    PeerCase announcedL24 = {"ffmpeg_l24_sap",
                             0,
                             send + "-c:a pcm_s24be -ac 1 -metadata title='L24 Radio' -f sap "
                                    "'sap://GROUP:PORT?announce_addr=224.2.127.254&ttl=0'",
                             true,
                             28274,
                             "",
                             "peer48_24.wav"};
    announcedL24.opened = "sap://L24%20Radio";
    const char* fourChannels = "-c:a pcm_s16be -af 'pan=4c|c0=c0|c1=c1|c2=c1|c3=c0'";
    auto throughGraphplay = [](PeerCase c) {
        c.graphplay = true;
        return c;
    };
    return {
        {peer("ffmpeg_l16_stereo", "-c:a pcm_s16be", 28190), 44100, 2, "peer44_l16s.raw"},
        {peer("ffmpeg_l16_mono", "-c:a pcm_s16be -ac 1", 28191), 44100, 1, "peer44_l16m.raw"},
        {peer("ffmpeg_pcmu", "-c:a pcm_mulaw -ar 8000 -ac 1", 28192), 8000, 1, "peer44_mulaw.raw"},
        {peer("ffmpeg_pcma", "-c:a pcm_alaw -ar 8000 -ac 1", 28193), 8000, 1, "peer44_alaw.raw"},
        {described, 48000, 1, "peer48_24m.raw", 24},
        {named("ffmpeg_l24_named", "-c:a pcm_s24be -ac 1", 28282, "?format=L24/48000/1"), 48000, 1,
         "peer48_24m.raw", 24},
        {named("ffmpeg_l16_named", "-c:a pcm_s16be", 28284, "?format=L16/48000/2"), 48000, 2,
         "peer48_16.raw"},
        // Announced with SAP, its description binding the dynamic type to L24.
        {announcedL24, 48000, 1, "peer48_24m.raw", 24},
        // L24 in stereo into graphplay's sink, at 24 bits.
        {throughGraphplay(
             named("graphplay_l24_stereo", "-c:a pcm_s24be", 28272, "?format=L24/48000/2")),
         48000, 2, "peer48_24.raw", 24},
        // Four channels (1, 2, 2, 1 of the file's): the first two by default, 3 and 4 chosen.
        {named("ffmpeg_l16_four_channels", fourChannels, 28276, "?format=L16/48000/4"), 48000, 2,
         "peer48_16.raw"},
        {named("ffmpeg_l16_channels_3_4", fourChannels, 28278, "?format=L16/48000/4&channels=3,4"),
         48000, 2, "peer48_16_swapped.raw"},
    };
}

class PcmPeers : public ::testing::TestWithParam<PcmPeerCase> {};

TEST_P(PcmPeers, PlaySampleForSample) {
    const PcmPeerCase& c = GetParam();
    const RunResult r = RunPeer(c.peer);
    ASSERT_TRUE(r.problem.empty()) << r.problem << "\n" << r.log;
    EXPECT_EQ(r.senderCode, 0) << "the sender failed or is missing:\n" << r.senderOutput;
    ASSERT_EQ(r.playerCode, 0) << r.log << "\nsender:\n" << r.senderOutput;
    ASSERT_TRUE(r.wav.valid) << "player.exe wrote no WAV file";
    EXPECT_EQ(r.wav.sampleRate, c.sampleRate);
    ASSERT_EQ(r.wav.channels, c.channels);
    const std::string reference = std::string(PEER_FIXTURE_DIR "/") + c.reference;
    std::vector<int16_t> ref, got;
    std::vector<int32_t> ref24, got24;
    if (c.bits == 24) {
        // At 24 bits sample for sample; played at 16, their top 16 bits.
        ASSERT_TRUE(r.wav.bits == 24 || r.wav.bits == 16) << r.wav.bits;
        // The sink writes what the source offers.
        if (c.peer.graphplay)
            EXPECT_EQ(r.wav.bits, 24);
        ref24 = Samples24(test::ReadFileBytes(reference));
        ref = Top16(ref24);
        if (r.wav.bits == 24) {
            got24 = Samples24(r.wav.data);
            got = Top16(got24);
        } else {
            got = r.wav.Samples();
        }
    } else {
        EXPECT_EQ(r.wav.bits, 16);
        ref = test::ReadPcm16(reference);
        got = r.wav.Samples();
    }
    ASSERT_GT(ref.size(), static_cast<size_t>(c.channels * c.sampleRate * 7));
    const std::vector<PcmSegment> segments =
        FindSegments(got, ref, c.channels, 0, c.sampleRate / 10);
    const std::string picture = Describe(segments, c.sampleRate);
    printf("%s:\n%s", c.peer.name.c_str(), picture.c_str());
    // One unbroken stretch, exactly the samples sent.
    ASSERT_EQ(segments.size(), 1u) << picture;
    const PcmSegment& s = segments[0];
    EXPECT_EQ(s.maxDiff, 0) << picture;
    EXPECT_LE(s.refStart, c.sampleRate / 2) << picture;
    EXPECT_LE(s.gotStart, c.sampleRate / 4) << picture;
    EXPECT_GE(s.frames, 4 * c.sampleRate) << picture;
    if (!got24.empty())
        EXPECT_EQ(DifferingSamples(got24, ref24, s, c.channels), 0) << picture;
}

INSTANTIATE_TEST_SUITE_P(Senders, PcmPeers, ::testing::ValuesIn(PcmCases()),
                         [](const ::testing::TestParamInfo<PcmPeerCase>& info) {
                             return info.param.peer.name;
                         });

// ffmpeg's AAC senders, encoding the sweeps as they send them or sending the encoding made
// beforehand (the same bytes: ffmpeg's encoder gives the same stream each time): each plays from
// its first frame through the plug-in's AAC decoder, within a step or two of ffmpeg's own decode.
struct AacPeerCase {
    PeerCase peer;
    const char* reference; // ffmpeg's decode, in the peer fixtures
};

std::vector<AacPeerCase> AacCases() {
    const std::string send = "ffmpeg -nostdin -v error -re -i FILE ";
    auto peer = [&](const char* name, const char* what, const char* file, int port) {
        return PeerCase{name, 128, send + what, true, port, "", file};
    };
    // RTP, played by the description that a first run of a moment writes.
    auto described = [&](const char* name, const char* flags, int port) {
        const std::string encode = std::string("-c:a aac -b:a 128k -f rtp ") + flags;
        PeerCase c = peer(name, (encode + " 'rtp://GROUP:PORT?ttl=0'").c_str(), "peer44.wav", port);
        c.prepare = "ffmpeg -nostdin -v error -t 0.1 -i FILE " + encode + " -sdp_file " + name +
                    ".sdp 'rtp://GROUP:PORT?ttl=0'";
        c.opened = std::string(name) + ".sdp";
        return c;
    };
    return {
        {described("ffmpeg_rtp_aac", "", 28346), "peer44_aac.raw"},
        {described("ffmpeg_rtp_latm", "-rtpflags latm", 28348), "peer44_aac.raw"},
        {peer("ffmpeg_adts", "-c:a copy -f adts 'udp://GROUP:PORT?ttl=0&pkt_size=1024'",
              "peer44_aac.aac", 28340),
         "peer44_aac.raw"},
        {peer("ffmpeg_aac_ts", "-c:a aac -b:a 128k -f mpegts 'udp://GROUP:PORT?ttl=0'",
              "peer44.wav", 28342),
         "peer44_aac.raw"},
        {peer("ffmpeg_latm_ts",
              "-c:a copy -mpegts_flags latm -f mpegts 'udp://GROUP:PORT?ttl=0&pkt_size=1316'",
              "peer44_latm.ts", 28344),
         "peer44_latm.raw"},
    };
}

class AacPeers : public ::testing::TestWithParam<AacPeerCase> {};

TEST_P(AacPeers, PlayAsFfmpegDecodes) {
    const AacPeerCase& c = GetParam();
    const RunResult r = RunPeer(c.peer);
    ASSERT_TRUE(r.problem.empty()) << r.problem << "\n" << r.log;
    EXPECT_EQ(r.senderCode, 0) << "the sender failed or is missing:\n" << r.senderOutput;
    ASSERT_EQ(r.playerCode, 0) << r.log << "\nsender:\n" << r.senderOutput;
    EXPECT_NE(r.log.find(" kbit/s, 44 kHz, 2 channels"), std::string::npos) << r.log;
    ASSERT_TRUE(r.wav.valid) << "player.exe wrote no WAV file";
    EXPECT_EQ(r.wav.sampleRate, sampleRate);
    ASSERT_EQ(r.wav.channels, 2);
    EXPECT_EQ(r.wav.bits, 16);
    const std::vector<int16_t> ref =
        test::ReadPcm16(std::string(PEER_FIXTURE_DIR "/") + c.reference);
    ASSERT_GT(ref.size(), 2u * sampleRate * 7);
    const std::vector<PcmSegment> segments =
        FindSegments(r.wav.Samples(), ref, 2, tolerance, sampleRate / 10);
    const std::string picture = Describe(segments, sampleRate);
    printf("%s:\n%s", c.peer.name.c_str(), picture.c_str());
    ASSERT_EQ(segments.size(), 1u) << picture;
    const PcmSegment& s = segments[0];
    // From the first frame: the player listened before the sender began.
    EXPECT_EQ(s.refStart, 0) << picture;
    EXPECT_LE(s.gotStart, sampleRate / 4) << picture;
    EXPECT_GE(s.frames, 4 * sampleRate) << picture;
    EXPECT_LE(s.maxDiff, tolerance) << picture;
}

INSTANTIATE_TEST_SUITE_P(Senders, AacPeers, ::testing::ValuesIn(AacCases()),
                         [](const ::testing::TestParamInfo<AacPeerCase>& info) {
                             return info.param.peer.name;
                         });

// ffmpeg's L24 stereo, named by the address, through the 24-bit path: at 24 bits into a
// WAVE_FORMAT_EXTENSIBLE file, sample for sample what ffmpeg sent; behind an output that refuses
// 24 bits (--max-bits 16), at 16 bits with TPDF dither, every sample within one step of the
// sent sample rounded to 16 bits, and not simply rounded or cut (dither moves some of them);
// through the player's DSP (--dsp gain, which takes 16-bit samples and halves them), at 24 bits
// again, each the DSP's 16-bit sample in the top two bytes, and the host's rules kept.
struct DepthCase {
    const char* name;
    int port;
    const char* playerOptions;
    int bits;    // what the output is opened at
    bool halved; // through the gain DSP
};

class PcmDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(PcmDepth, L24PlaysAtTheOutputsWidth) {
    const DepthCase& c = GetParam();
    PeerCase peer = {c.name,
                     0,
                     "ffmpeg -nostdin -v error -re -i FILE -c:a pcm_s24be -f rtp "
                     "'rtp://GROUP:PORT?ttl=0'",
                     true,
                     c.port,
                     "?format=L24/48000/2",
                     "peer48_24.wav"};
    peer.playerOptions = c.playerOptions;
    const RunResult r = RunPeer(peer);
    ASSERT_TRUE(r.problem.empty()) << r.problem << "\n" << r.log;
    EXPECT_EQ(r.senderCode, 0) << "the sender failed or is missing:\n" << r.senderOutput;
    // 0: no breach of the host's rules either.
    ASSERT_EQ(r.playerCode, 0) << r.log << "\nsender:\n" << r.senderOutput;
    char opened[64];
    snprintf(opened, sizeof opened, "player: output 48000 Hz, 2 channels, %d bits", c.bits);
    EXPECT_NE(r.log.find(opened), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("the output refused") != std::string::npos, c.bits == 16) << r.log;
    ASSERT_TRUE(r.wav.valid) << "player.exe wrote no WAV file";
    EXPECT_EQ(r.wav.sampleRate, 48000);
    ASSERT_EQ(r.wav.channels, 2);
    ASSERT_EQ(r.wav.bits, c.bits);
    EXPECT_EQ(r.wav.format, c.bits == 24 ? 0xfffe : 1);

    const std::vector<int32_t> sent =
        Samples24(test::ReadFileBytes(std::string(PEER_FIXTURE_DIR "/peer48_24.raw")));
    ASSERT_GT(sent.size(), 2u * 48000 * 7);
    // The sent samples rounded to 16 bits (and halved, for the DSP): what every width is placed
    // against.
    std::vector<int16_t> expected(sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const int rounded = std::min(32767, (sent[i] + 128) >> 8);
        expected[i] = int16_t(c.halved ? rounded / 2 : rounded);
    }
    std::vector<int16_t> got;
    std::vector<int32_t> got24;
    if (c.bits == 24) {
        got24 = r.wav.Samples24();
        for (int32_t sample : got24) {
            if (c.halved)
                ASSERT_EQ(sample % 256, 0) << "the DSP's 16-bit sample, widened";
            got.push_back(int16_t(std::min(32767, (sample + 128) >> 8)));
        }
    } else {
        got = r.wav.Samples();
    }
    const bool exact = c.bits == 24 && !c.halved;
    const int tolerance = exact ? 0 : 1;
    const std::vector<PcmSegment> segments = FindSegments(got, expected, 2, tolerance, 4800);
    const std::string picture = Describe(segments, 48000);
    printf("%s:\n%s", c.name, picture.c_str());
    ASSERT_EQ(segments.size(), 1u) << picture;
    const PcmSegment& s = segments[0];
    EXPECT_LE(s.maxDiff, tolerance) << picture;
    EXPECT_LE(s.refStart, 48000 / 2) << picture;
    EXPECT_LE(s.gotStart, 48000 / 4) << picture;
    EXPECT_GE(s.frames, 4 * 48000) << picture;
    if (exact) {
        EXPECT_EQ(DifferingSamples(got24, sent, s, 2), 0) << "at 24 bits, exactly as sent";
    } else if (!c.halved) {
        long dithered = 0;
        for (long i = 0; i < s.frames * 2; ++i)
            dithered += got[s.gotStart * 2 + i] != expected[s.refStart * 2 + i];
        EXPECT_GT(dithered, s.frames / 10) << "dithered, not rounded";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PcmDepth,
    ::testing::Values(DepthCase{"ffmpeg_l24_at_24", 28290, "", 24, false},
                      DepthCase{"ffmpeg_l24_at_16", 28292, "--max-bits 16", 16, false},
                      DepthCase{"ffmpeg_l24_through_dsp", 28294, "--dsp gain", 24, true}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// player.exe --list while ffmpeg, VLC (to a group of the local scope, which it announces on
// 239.255.255.255) and PulseAudio's module-rtp-send (L16 to 224.0.0.56, announced there)
// announce their sessions: each is listed with its address and codec, and how to open it.
TEST(Announcements, ListedByName) {
    const std::string dir = SharedDir();
    PeerSender ffmpeg(dir, "list_ffmpeg"), vlc(dir, "list_vlc"), pulse(dir, "list_pulse");
    ASSERT_TRUE(ffmpeg.Start("timeout 30 ffmpeg -nostdin -v error -re -t 12 -i peer44_128.mp3 "
                             "-c:a copy -metadata title='List Radio' -f sap "
                             "'sap://234.1.1.2:28300?announce_addr=224.2.127.254&ttl=0'"));
    ASSERT_TRUE(vlc.Start(AsNobody + "timeout 12 cvlc -q peer44_128.mp3 --sout "
                                     "'#rtp{dst=239.255.7.7,port=28302,sap,name=List VLC}' "
                                     "--ttl 0"));
    ASSERT_TRUE(pulse.Start(
        "mkdir -p pulse-home && HOME=$PWD/pulse-home XDG_RUNTIME_DIR=$PWD/pulse-home timeout 12 "
        "pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no "
        "-L 'module-null-sink sink_name=listsink rate=44100' "
        "-L 'module-rtp-send source=listsink.monitor loop=1'"));
    ToolRun list =
        RunToEnd(Quoted(test::BinPath("player.exe")) + " --list --seconds 7", "list.log", 60000);
    list.output.erase(std::remove(list.output.begin(), list.output.end(), '\r'), list.output.end());
    ASSERT_TRUE(list.started);
    EXPECT_EQ(list.code, 0) << list.output;
    EXPECT_NE(list.output.find("List Radio  234.1.1.2:28300  MPA  sap://List%20Radio\n"),
              std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("List VLC  239.255.7.7:28302  "), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("sap://List%20VLC\n"), std::string::npos) << list.output;
    const size_t pulseLine = list.output.find("PulseAudio RTP Stream on ");
    ASSERT_NE(pulseLine, std::string::npos) << list.output << pulse.Output();
    const std::string line =
        list.output.substr(pulseLine, list.output.find('\n', pulseLine) - pulseLine);
    EXPECT_NE(line.find("  224.0.0.56:"), std::string::npos) << line;
    EXPECT_NE(line.find("  L16  sap://PulseAudio%20RTP%20Stream%20on%20"), std::string::npos)
        << line;
    EXPECT_EQ(ffmpeg.Wait(40000), 0) << ffmpeg.Output();
    // timeout ends the other two: 124.
    EXPECT_EQ(vlc.Wait(40000), 124) << vlc.Output();
    EXPECT_EQ(pulse.Wait(40000), 124) << pulse.Output();
}

} // namespace
