// PCM senders of studios and desktops, each started inside the namespace as its users start it:
// an AES67-shaped sender (tests/support/aes67-sender: a packet of 48 samples every millisecond
// by the clock, a random SSRC, sequence and timestamp, announced with SAP), VLC's L16, and
// PulseAudio's module-rtp-send sending the monitor of a null sink that paplay plays the fixture
// into, each by its address and by the name it announces; and ffmpeg's stereo PCM under its
// dynamic type through the description it writes. The AES67-shaped sender's eight channels
// play their first two or the two that ?channels= names, and a packet it leaves out plays as
// silence of exactly its length.
// player.exe and graphplay.exe's sink listen first and must write one unbroken stretch of
// exactly the samples sent, from at most half a second into the stream (PulseAudio's monitor
// sends silence before paplay starts: there the stretch may begin later). One case at a time.
#include "support.h"

#include "BoundPorts.h"
#include "ChildProcess.h"
#include "PcmSegments.h"
#include "PeerSender.h"
#include "WavFile.h"
#include "WideSamples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

enum class Listener { Player, GraphplaySink };

struct PcmSenderCase {
    std::string name;
    // Shell text; FILE, GROUP and PORT stand for the fixture, the group and the port.
    std::string command;
    std::string file; // in the peer fixtures
    std::string group;
    int port = 0;
    int sampleRate = 0, channels = 0;
    // The samples it must write, in the peer fixtures, of bits (16 or 24), as the WAV holds them.
    std::string reference;
    int bits = 16;
    // A reference of more channels than are written (the sender's fixture): how many it has, and
    // the first (from 0) of the neighbouring ones that are written.
    int referenceChannels = 0;
    int firstChannel = 0;
    // What the listener opens: "" for udp://GROUP:PORT/ with query, sap://NAME, or the file name
    // of the description that prepare writes.
    std::string opened = "";
    std::string query = "";
    Listener listener = Listener::Player;
    // The sender is on the air first, sending silence, and sends the fixture once the listener
    // listens: it writes STAGE/ready when it sends and waits for STAGE/go.
    bool staged = false;
    // Run to its end before the listener starts ("" for nothing): writes the description that
    // the listener opens (opened, a file name in the senders' folder).
    std::string prepare = "";
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.replace(at, what.size(), with), at += with.size();
    return text;
}

const std::string Aes67 = AES67_SENDER " FILE GROUP PORT";
// VLC refuses to run as root.
const std::string AsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";

// PulseAudio's module-rtp-send on the monitor of a null sink; paplay plays the fixture into it
// when the listener listens (tests/support/pulseaudio-rtp-sender: its folder is STAGE).
const std::string PulseAudio = PULSEAUDIO_SENDER " STAGE FILE GROUP PORT";

PcmSenderCase IntoGraphplay(PcmSenderCase c) {
    c.listener = Listener::GraphplaySink;
    return c;
}

PcmSenderCase Staged(PcmSenderCase c) {
    c.staged = true;
    return c;
}

PcmSenderCase Opening(PcmSenderCase c, const std::string& opened) {
    c.opened = opened;
    return c;
}

// The AES67-shaped sender's eight channels, by address; query chooses which two play.
PcmSenderCase EightChannels(const std::string& name, int port, const std::string& query,
                            int firstChannel) {
    PcmSenderCase c = {name,
                       Aes67 + " --channels 8 --seconds 8",
                       "peer48_24x8.raw",
                       "239.69.1.9",
                       port,
                       48000,
                       2,
                       "peer48_24x8.raw",
                       24,
                       8,
                       firstChannel};
    c.query = "?format=L24/48000/8" + query;
    return c;
}

// ffmpeg's RTP stream of a raw fixture under its dynamic type (97), opened by the description
// that a first run of a moment writes (-sdp_file).
PcmSenderCase FfmpegDescribed(PcmSenderCase c, const std::string& input, const std::string& codec) {
    const std::string ffmpeg = "ffmpeg -nostdin -v error ";
    const std::string stream = input + " -i FILE -c:a " + codec + " -f rtp ";
    const std::string to = "'rtp://GROUP:PORT?ttl=0'";
    c.command = ffmpeg + "-re " + stream + to;
    c.prepare = ffmpeg + "-t 0.1 " + stream + "-sdp_file " + c.name + ".sdp " + to;
    c.opened = c.name + ".sdp";
    return c;
}

std::vector<PcmSenderCase> Cases() {
    // 48 samples a packet at 44.1 kHz under payload type 10: 919 datagrams a second.
    const std::string aes67L16 =
        Aes67 + " --encoding L16 --rate 44100 --payload-type 10 --seconds 8";
    // VLC sends L16 when it transcodes to big-endian samples (s16b).
    const std::string vlcL16 = AsNobody + "cvlc -q --play-and-exit FILE --sout "
                                          "'#transcode{acodec=s16b}:rtp{dst=GROUP,port=PORT}' "
                                          "--ttl 0";
    return {
        // As an AES67 device sends: L24 at 48 kHz, 1 ms packets, payload type 97, announced.
        Opening({"aes67_l24", Aes67 + " --name 'Stage Left' --seconds 8", "peer48_24.raw",
                 "239.69.1.5", 28508, 48000, 2, "peer48_24.raw", 24},
                "sap://Stage%20Left"),
        // Eight channels: the first two play, or the two that ?channels= names (from 1).
        EightChannels("aes67_l24_8ch", 28516, "", 0),
        EightChannels("aes67_l24_8ch_3_4", 28520, "&channels=3,4", 2),
        IntoGraphplay(Opening({"aes67_l24_graphplay", Aes67 + " --name 'Stage Right' --seconds 8",
                               "peer48_24.raw", "239.69.1.6", 28510, 48000, 2, "peer48_24.raw", 24},
                              "sap://Stage%20Right")),
        // PulseAudio's session, announced on 224.0.0.56 under its stream's name: L16 under
        // payload type 10 at 44.1 kHz, under a dynamic type at 48 kHz.
        Staged(Opening({"pulseaudio_by_name", PulseAudio + " 44100 stream_name=PulseOffice",
                        "peer44.wav", "224.0.0.56", 28512, 44100, 2, "peer44_l16s.raw"},
                       "sap://PulseOffice")),
        Staged(Opening({"pulseaudio_48k_by_name", PulseAudio + " 48000 stream_name=PulseStudio",
                        "peer48_16.wav", "224.0.0.56", 28514, 48000, 2, "peer48_16.raw"},
                       "sap://PulseStudio")),
        {"aes67_l16", aes67L16, "peer44_l16s.raw", "239.69.1.1", 28500, 44100, 2,
         "peer44_l16s.raw"},
        IntoGraphplay({"aes67_l16_graphplay", aes67L16, "peer44_l16s.raw", "239.69.1.2", 28502,
                       44100, 2, "peer44_l16s.raw"}),
        Staged({"pulseaudio", PulseAudio + " 44100", "peer44.wav", "239.69.1.3", 28504, 44100, 2,
                "peer44_l16s.raw"}),
        FfmpegDescribed({"ffmpeg_l24_sdp_file", "", "peer48_24.raw", "239.69.1.12", 28526, 48000, 2,
                         "peer48_24.raw", 24},
                        "-f s24le -ar 48000 -ac 2", "pcm_s24be"),
        FfmpegDescribed({"ffmpeg_l16_48k_sdp_file", "", "peer48_16.raw", "239.69.1.11", 28524,
                         48000, 2, "peer48_16.raw"},
                        "-f s16le -ar 48000 -ac 2", "pcm_s16be"),
        {"vlc_l16", vlcL16, "peer44.wav", "239.69.1.4", 28506, 44100, 2, "peer44_l16s.raw"},
        // Announced by VLC on 239.255.255.255 (the local scope of its group).
        Opening({"vlc_l16_by_name", Replace(vlcL16, "port=PORT", "port=PORT,sap,name=VLC Desk"),
                 "peer44.wav", "239.255.7.9", 28522, 44100, 2, "peer44_l16s.raw"},
                "sap://VLC%20Desk"),
    };
}

// A folder of the test's own for the senders' scripts and logs, everyone may read (VLC runs as
// nobody), holding a copy of each fixture sent.
std::string SenderDir() {
    static const std::string dir = [] {
        const std::string d = "/tmp/lumaplay-pcm-senders-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(WinePath(d).c_str(), nullptr);
        for (const PcmSenderCase& c : Cases())
            CopyFileA(WinePath(std::string(PEER_FIXTURE_DIR "/") + c.file).c_str(),
                      WinePath(d + "/" + c.file).c_str(), FALSE);
        return d;
    }();
    return dir;
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

bool IsFile(const std::string& unixPath) {
    return GetFileAttributesA(WinePath(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Touch(const std::string& unixPath) {
    FILE* f = fopen(WinePath(unixPath).c_str(), "wb");
    return f && fclose(f) == 0;
}

struct SenderRun {
    std::string problem; // set when the run itself could not be made
    int listenerCode = -1, senderCode = -1;
    std::string log, senderOutput;
    WavFile wav;
};

std::string ListenerCommand(const PcmSenderCase& c, const std::string& wavPath) {
    std::string address = c.opened;
    if (c.opened.empty())
        address = "udp://" + c.group + ":" + std::to_string(c.port) + "/" + c.query;
    else if (!c.prepare.empty())
        address = WinePath(SenderDir() + "/" + c.opened);
    if (c.listener == Listener::GraphplaySink)
        return Quoted(test::BinPath("graphplay.exe")) + " --seconds 6 --renderer sink --wav " +
               Quoted(wavPath) + " " + Quoted(address);
    return Quoted(test::BinPath("player.exe")) + " --quiet --seconds 5 --idle 4 --wav " +
           Quoted(wavPath) + " " + Quoted(address);
}

// The listener starts first (after a staged sender is on the air); the sender starts, or a
// staged one sends the fixture, once it listens, so that the listener hears the fixture from
// its first datagram.
SenderRun RunSender(const PcmSenderCase& c) {
    SenderRun result;
    const std::string wavPath = TempPath(c.name + ".wav");
    const std::string logPath = TempPath(c.name + ".log");
    const std::string stage = SenderDir() + "/" + c.name;
    auto filled = [&](const std::string& text) {
        return Replace(
            Replace(Replace(Replace(text, "FILE", SenderDir() + "/" + c.file), "GROUP", c.group),
                    "PORT", std::to_string(c.port)),
            "STAGE", stage);
    };
    const std::string command = filled(c.command);
    PeerSender sender(SenderDir(), c.name);
    if (!c.prepare.empty()) {
        PeerSender writer(SenderDir(), c.name + "_prepare");
        if (!writer.Start(filled(c.prepare)) || writer.Wait(30000) != 0) {
            result.problem = "the description was not written: " + writer.Output();
            return result;
        }
    }
    ChildProcess listener;
    // An announcer must be heard first: it starts once the listener listens on the SAP port. A
    // staged sender is on the air already and plays once the listener has joined its stream.
    const bool announcerFirst = c.opened.rfind("sap://", 0) == 0 && !c.staged;
    const int sapListeners = UdpSocketsOn(9875);
    if (c.staged &&
        (!sender.Start(command) || !test::WaitFor([&] { return IsFile(stage + "/ready"); }, 20000)))
        result.problem = "the sender never began to send:\n" + sender.Output();
    else if (!listener.Start(ListenerCommand(c, wavPath), logPath))
        result.problem = "cannot start the listener";
    else if (announcerFirst &&
             (!test::WaitFor([&] { return UdpSocketsOn(9875) > sapListeners; }, 20000) ||
              !WaitForListener(9875, "239.255.255.255", 20000)))
        result.problem = "the listener never listened for announcements";
    else if (!announcerFirst && !WaitForListener(c.port, c.group.c_str(), 20000))
        result.problem = "the listener never joined the group";
    // PulseAudio announces on its stream's group, which the listener's session directory has
    // joined before the stream's socket does: a staged sender goes on once the listener has
    // played its silence (its output is open), so its stream is joined for sure.
    else if (c.staged &&
             !test::WaitFor(
                 [&] { return GetFileAttributesA(wavPath.c_str()) != INVALID_FILE_ATTRIBUTES; },
                 20000))
        result.problem = "the listener never began to play the sender's silence";
    else if (c.staged ? !Touch(stage + "/go") : !sender.Start(command))
        result.problem = "cannot start the sender";
    result.listenerCode = listener.Wait(90000);
    result.senderCode = sender.Wait(30000);
    result.senderOutput = sender.Output();
    result.log = test::ReadTextFile(logPath);
    result.wav = ReadWav(wavPath);
    DeleteFileA(wavPath.c_str());
    DeleteFileA(logPath.c_str());
    return result;
}

// Of samples in frames of from channels, the count channels from first on.
std::vector<int32_t> Written(const std::vector<int32_t>& samples, int from, int first, int count) {
    if (from == count)
        return samples;
    std::vector<int32_t> written;
    for (size_t frame = 0; frame + from <= samples.size(); frame += from)
        written.insert(written.end(), samples.begin() + frame + first,
                       samples.begin() + frame + first + count);
    return written;
}

// The reference's samples at its width.
std::vector<int32_t> Reference(const PcmSenderCase& c) {
    const std::string path = std::string(PEER_FIXTURE_DIR "/") + c.reference;
    if (c.bits == 24)
        return Samples24(test::ReadFileBytes(path));
    const std::vector<int16_t> samples = test::ReadPcm16(path);
    return std::vector<int32_t>(samples.begin(), samples.end());
}

std::vector<int32_t> Widened(const WavFile& wav) {
    const std::vector<int16_t> samples = wav.Samples();
    return std::vector<int32_t>(samples.begin(), samples.end());
}

// The top 16 bits of samples of bits.
std::vector<int16_t> Top(const std::vector<int32_t>& samples, int bits) {
    if (bits == 24)
        return Top16(samples);
    return std::vector<int16_t>(samples.begin(), samples.end());
}

void PrintTo(const PcmSenderCase& c, std::ostream* os) {
    *os << c.name;
}

class PcmSenders : public ::testing::TestWithParam<PcmSenderCase> {};

// What the listener wrote and the reference, at full width, and the stretches where their top
// 16 bits agree exactly.
struct Comparison {
    std::vector<int32_t> got, ref;
    std::vector<PcmSegment> segments;
    std::string picture;
};

// Runs the case and compares; a failure of the run or of the WAV's format is fatal.
void RunAndCompare(const PcmSenderCase& c, Comparison* out) {
    const SenderRun r = RunSender(c);
    ASSERT_TRUE(r.problem.empty()) << r.problem << "\n" << r.log;
    EXPECT_EQ(r.senderCode, 0) << "the sender failed or is missing:\n" << r.senderOutput;
    ASSERT_EQ(r.listenerCode, 0) << r.log << "\nsender:\n" << r.senderOutput;
    ASSERT_TRUE(r.wav.valid) << "no WAV file was written:\n" << r.log;
    EXPECT_EQ(r.wav.sampleRate, c.sampleRate);
    ASSERT_EQ(r.wav.channels, c.channels);
    ASSERT_EQ(r.wav.bits, c.bits);
    out->ref = Written(Reference(c), c.referenceChannels ? c.referenceChannels : c.channels,
                       c.firstChannel, c.channels);
    ASSERT_GT(out->ref.size(), static_cast<size_t>(c.channels * c.sampleRate * 7));
    out->got = c.bits == 24 ? r.wav.Samples24() : Widened(r.wav);
    out->segments = FindSegments(Top(out->got, c.bits), Top(out->ref, c.bits), c.channels, 0,
                                 c.sampleRate / 10);
    out->picture = Describe(out->segments, c.sampleRate) + "sender: " + r.senderOutput;
    printf("%s:\n%s", c.name.c_str(), out->picture.c_str());
}

TEST_P(PcmSenders, PlaySampleForSample) {
    const PcmSenderCase& c = GetParam();
    Comparison played;
    ASSERT_NO_FATAL_FAILURE(RunAndCompare(c, &played));
    const std::string& picture = played.picture;
    ASSERT_EQ(played.segments.size(), 1u) << picture;
    const PcmSegment& s = played.segments[0];
    EXPECT_LE(s.refStart, c.sampleRate / 2) << picture;
    if (!c.staged) {
        EXPECT_LE(s.gotStart, c.sampleRate / 4) << picture;
    }
    EXPECT_GE(s.frames, (c.staged ? 3 : 4) * c.sampleRate) << picture;
    EXPECT_EQ(DifferingSamples(played.got, played.ref, s, c.channels), 0) << picture;
}

INSTANTIATE_TEST_SUITE_P(Senders, PcmSenders, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PcmSenderCase>& info) {
                             return info.param.name;
                         });

// The AES67-shaped sender leaves out one packet of 48 samples: the listener writes 48 frames of
// silence in its place, and the stream goes on exactly where it would have.
TEST(PcmLoss, LostPacketIsSilenceOfItsLength) {
    PcmSenderCase c = {"aes67_l24_lost",
                       Aes67 + " --seconds 8 --skip 2500",
                       "peer48_24.raw",
                       "239.69.1.10",
                       28518,
                       48000,
                       2,
                       "peer48_24.raw",
                       24};
    c.query = "?format=L24/48000/2";
    Comparison played;
    ASSERT_NO_FATAL_FAILURE(RunAndCompare(c, &played));
    const std::string& picture = played.picture;
    ASSERT_EQ(played.segments.size(), 2u) << picture;
    const PcmSegment& before = played.segments[0];
    const PcmSegment& after = played.segments[1];
    EXPECT_GE(before.frames, 2 * c.sampleRate) << picture;
    EXPECT_GE(after.frames, 2 * c.sampleRate) << picture;
    const long silenceFrom = before.gotStart + before.frames;
    EXPECT_EQ(after.gotStart - silenceFrom, 48) << picture;
    EXPECT_EQ(after.refStart - (before.refStart + before.frames), 48) << picture;
    long loud = 0;
    for (long i = silenceFrom * c.channels; i < after.gotStart * c.channels; ++i)
        loud += played.got[i] != 0;
    EXPECT_EQ(loud, 0) << picture;
    EXPECT_EQ(DifferingSamples(played.got, played.ref, before, c.channels), 0) << picture;
    EXPECT_EQ(DifferingSamples(played.got, played.ref, after, c.channels), 0) << picture;
}

} // namespace
