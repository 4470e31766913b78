// Session descriptions as senders write them (ffmpeg's -sdp_file and SAP announcements, VLC's,
// PulseAudio's) and as hostile ones might be: what the reader keeps, which stream plays with
// which framing, and the reasons of the refusals.
#include "DescribedStream.h"
#include "PcmFormatText.h"
#include "SessionDescription.h"

#include "support/Quad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string ffmpegHeader = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=No Name\r\n"
                                 "c=IN IP4 234.5.6.7\r\nt=0 0\r\n"
                                 "a=tool:libavformat LIBAVFORMAT_VERSION\r\n";

struct Chosen {
    const char* name;
    std::string text;
    int media;
    // Expected: the reason's start when refused (nullptr: plays), else the stream.
    const char* refusal;
    std::uint32_t group = 0;
    std::uint32_t source = 0;
    int port = 0;
    DescribedKind kind = DescribedKind::Unknown;
    int payloadType = -1;
    const char* codec = "";
    const char* group6 = ""; // an IPv6 group as FormatIp writes it, "" for IPv4
    const char* pcm = "";    // a PCM stream's format (FormatPcmFormat), "" for another
};

const Chosen chosenCases[] = {
    {"FfmpegMp3", ffmpegHeader + "m=audio 5004 RTP/AVP 14\r\nb=AS:128\r\n", 0, nullptr,
     Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpMpegAudio, 14, "MPA"},
    // ffmpeg writes no rtpmap for MPEG audio under a dynamic type: its shape decides.
    {"FfmpegDynamicWithoutMap", ffmpegHeader + "m=audio 5004 RTP/AVP 96\r\n", 0, nullptr,
     Quad(234, 5, 6, 7), 0, 5004, DescribedKind::Unknown, 96, ""},
    {"DynamicMappedToMpa", ffmpegHeader + "m=audio 5006 RTP/AVP 101\r\na=rtpmap:101 mpa/90000\r\n",
     0, nullptr, Quad(234, 5, 6, 7), 0, 5006, DescribedKind::RtpMpegAudio, 101, "mpa"},
    {"TransportStreamAsVideo", ffmpegHeader + "m=video 5004 RTP/AVP 33\r\n", 0, nullptr,
     Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpTransportStream, 33, "MP2T"},
    {"DynamicTransportStream",
     ffmpegHeader + "m=video 5004 RTP/AVP 98\r\na=rtpmap:98 MP2T/90000\r\n", 0, nullptr,
     Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpTransportStream, 98, "MP2T"},
    {"PlainUdp", "v=0\ns=Plain\nc=IN IP4 239.1.2.3/16\nm=audio 1234 udp mpa\n", 0, nullptr,
     Quad(239, 1, 2, 3), 0, 1234, DescribedKind::Plain, -1, ""},
    // A unicast address names the listener: any sender to the port plays.
    {"UnicastAddress",
     "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=No Name\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
     "m=audio 5004 RTP/AVP 14\r\n",
     0, nullptr, 0, 0, 5004, DescribedKind::RtpMpegAudio, 14, "MPA"},
    {"SourceFilterOfTheGroup",
     "v=0\ns=SSM\nc=IN IP4 232.1.1.1/32\na=source-filter: incl IN IP4 232.1.1.1 192.0.2.7\n"
     "m=audio 5004 RTP/AVP 14\n",
     0, nullptr, Quad(232, 1, 1, 1), Quad(192, 0, 2, 7), 5004, DescribedKind::RtpMpegAudio, 14,
     "MPA"},
    {"SourceFilterOfAnyGroupAtMediaLevel",
     "v=0\ns=SSM\nc=IN IP4 232.1.1.1\nm=audio 5004 RTP/AVP 14\n"
     "a=source-filter: incl IN IP4 * 192.0.2.8\n",
     0, nullptr, Quad(232, 1, 1, 1), Quad(192, 0, 2, 8), 5004, DescribedKind::RtpMpegAudio, 14,
     "MPA"},
    {"SourceFilterOfAnotherGroupIsNoJoin",
     "v=0\ns=SSM\nc=IN IP4 232.1.1.1\na=source-filter: incl IN IP4 232.9.9.9 192.0.2.7\n"
     "m=audio 5004 RTP/AVP 14\n",
     0, nullptr, Quad(232, 1, 1, 1), 0, 5004, DescribedKind::RtpMpegAudio, 14, "MPA"},
    {"FirstPlayableLinePlays",
     "v=0\ns=Two\nc=IN IP4 239.0.0.1\nm=audio 5000 RTP/AVP 9\nm=audio 5002 RTP/AVP 14\n"
     "c=IN IP4 239.0.0.2\n",
     0, nullptr, Quad(239, 0, 0, 2), 0, 5002, DescribedKind::RtpMpegAudio, 14, "MPA"},
    {"FirstPlayableFormatOfALine", ffmpegHeader + "m=audio 5004 RTP/AVP 9 14\r\n", 0, nullptr,
     Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpMpegAudio, 14, "MPA"},
    {"SecondLineChosen",
     "v=0\ns=Two\nc=IN IP4 239.0.0.1\nm=audio 5000 RTP/AVP 14\nm=audio 5002 RTP/AVP 14\n", 2,
     nullptr, Quad(239, 0, 0, 1), 0, 5002, DescribedKind::RtpMpegAudio, 14, "MPA"},
    {"ChosenLineThatDoesNotPlay",
     "v=0\ns=Two\nc=IN IP4 239.0.0.1\nm=audio 5000 RTP/AVP 9\nm=audio 5002 RTP/AVP 14\n", 1,
     "SDP: the session's audio is G722 (payload type 9), not played"},
    {"NoSuchLine", ffmpegHeader + "m=audio 5004 RTP/AVP 14\r\n", 2, "SDP: no media line 2"},
    {"L24", ffmpegHeader + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 L24/44100/2\r\n", 0, nullptr,
     Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpPcm, 97, "L24", "", "L24/44100/2"},
    // An AES67 device's announcement: eight channels at 48 kHz.
    {"Aes67L24",
     ffmpegHeader + "m=audio 5004 RTP/AVP 98\r\na=rtpmap:98 L24/48000/8\r\n"
                    "a=ptime:1\r\n",
     0, nullptr, Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpPcm, 98, "L24", "", "L24/48000/8"},
    // Without channels in the map, one.
    {"L16DynamicMono", ffmpegHeader + "m=audio 5004 RTP/AVP 96\r\na=rtpmap:96 l16/32000\r\n", 0,
     nullptr, Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpPcm, 96, "l16", "", "L16/32000/1"},
    {"StaticTypeWithoutMap", ffmpegHeader + "m=audio 5004 RTP/AVP 11\r\n", 0, nullptr,
     Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpPcm, 11, "L16", "", "L16/44100/1"},
    {"L24RateOutOfRange", ffmpegHeader + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 L24/768000/2\r\n",
     0, "SDP: the session's audio is L24 PCM (payload type 97), not played"},
    {"L24TooManyChannels", ffmpegHeader + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 L24/48000/65\r\n",
     0, "SDP: the session's audio is L24 PCM (payload type 97), not played"},
    // AAC as ffmpeg describes it: RFC 3640 with its config, RFC 6416 with the StreamMuxConfig.
    {"FfmpegAac",
     ffmpegHeader + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/44100/2\r\n"
                    "a=fmtp:97 profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;"
                    "indexdeltalength=3; config=121056E500\r\n",
     0, nullptr, Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpAacGeneric, 97, "MPEG4-GENERIC"},
    {"FfmpegLatm",
     ffmpegHeader + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 MP4A-LATM/44100/2\r\n"
                    "a=fmtp:97 profile-level-id=41;cpresent=0;config=400024203fc0\r\n",
     0, nullptr, Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpAacLatm, 97, "MP4A-LATM"},
    // Without its config the AAC of RFC 3640 is refused; LATM's comes in band by default.
    {"AacWithoutConfig",
     ffmpegHeader + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/44100/2\r\n"
                    "a=fmtp:97 profile-level-id=1;mode=AAC-hbr\r\n",
     0, "SDP: the session's audio is AAC (MPEG4-GENERIC) (payload type 97), not played"},
    {"LatmConfigInBand",
     ffmpegHeader + "m=audio 5004 RTP/AVP 96\r\na=rtpmap:96 MP4A-LATM/44100/2\r\n", 0, nullptr,
     Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpAacLatm, 96, "MP4A-LATM"},
    // AAC Main: a profile not played.
    {"AacMain",
     ffmpegHeader + "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/44100/2\r\n"
                    "a=fmtp:97 mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3;"
                    "config=0A10\r\n",
     0, "SDP: the session's audio is AAC (MPEG4-GENERIC) (payload type 97), not played"},
    {"PcmuAndPcma", ffmpegHeader + "m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/AVP 8\r\n", 0,
     nullptr, Quad(234, 5, 6, 7), 0, 5004, DescribedKind::RtpPcm, 0, "PCMU", "", "PCMU/8000/1"},
    {"Pcma", ffmpegHeader + "m=audio 5006 RTP/AVP 8\r\n", 0, nullptr, Quad(234, 5, 6, 7), 0, 5006,
     DescribedKind::RtpPcm, 8, "PCMA", "", "PCMA/8000/1"},
    {"G722AndGsm", ffmpegHeader + "m=audio 5004 RTP/AVP 9\r\nm=audio 5006 RTP/AVP 3\r\n", 0,
     "SDP: the session's audio is G722 (payload type 9), GSM (payload type 3), not played"},
    {"PulseAudioL16",
     "v=0\no=root 3918322406 0 IN IP4 192.0.2.1\ns=PulseAudio RTP Stream on host\n"
     "c=IN IP4 224.0.0.56\nt=3918322406 0\na=recvonly\nm=audio 46290 RTP/AVP 10\n"
     "a=rtpmap:10 L16/44100/2\na=type:broadcast\n",
     0, nullptr, Quad(224, 0, 0, 56), 0, 46290, DescribedKind::RtpPcm, 10, "L16", "",
     "L16/44100/2"},
    {"Ipv6Group", "v=0\ns=Six\nc=IN IP6 FF0E::DB8:1\nm=audio 5004 RTP/AVP 14\n", 0, nullptr, 0, 0,
     5004, DescribedKind::RtpMpegAudio, 14, "MPA", "ff0e::db8:1"},
    {"Ipv6Unicast", "v=0\ns=Six\nc=IN IP6 2001:db8::7\nm=audio 5004 RTP/AVP 14\n", 0,
     "SDP: c=IN IP6 2001:db8::7: only IPv6 multicast groups are played"},
    {"NoConnection", "v=0\ns=Nowhere\nm=audio 5004 RTP/AVP 14\n", 0,
     "SDP: no connection address (c=)"},
    {"VideoOnly", "v=0\ns=Pictures\nc=IN IP4 239.0.0.1\nm=video 5004 RTP/AVP 96\n", 0,
     "SDP: the session describes no audio stream"},
    {"DisabledLine", "v=0\ns=Off\nc=IN IP4 239.0.0.1\nm=audio 0 RTP/AVP 14\n", 0,
     "SDP: the session describes no audio stream"},
};

class ChosenStream : public ::testing::TestWithParam<Chosen> {};

TEST_P(ChosenStream, PlaysOrIsRefusedWithItsReason) {
    const Chosen& c = GetParam();
    Sdp::Description description;
    char why[256] = {};
    ASSERT_TRUE(Sdp::Parse(reinterpret_cast<const std::uint8_t*>(c.text.data()),
                           static_cast<int>(c.text.size()), &description, why, sizeof why))
        << why;
    DescribedStream stream;
    const bool plays = ChooseDescribedStream(description, c.media, &stream, why, sizeof why);
    if (c.refusal) {
        EXPECT_FALSE(plays);
        EXPECT_STREQ(why, c.refusal);
        return;
    }
    ASSERT_TRUE(plays) << why;
    EXPECT_EQ(stream.group, c.group);
    EXPECT_EQ(stream.source, c.source);
    EXPECT_EQ(stream.port, c.port);
    EXPECT_EQ(stream.framing.kind, c.kind);
    if (c.kind != DescribedKind::Plain)
        EXPECT_EQ(stream.framing.payloadType, c.payloadType);
    EXPECT_STREQ(stream.codec, c.codec);
    char group6[ipTextSize] = "";
    if (stream.group6.IsV6())
        FormatIp(stream.group6, group6, sizeof group6);
    EXPECT_STREQ(group6, c.group6);
    char pcm[PcmFormatTextSize] = "";
    if (stream.framing.kind == DescribedKind::RtpPcm)
        FormatPcmFormat(stream.framing.pcm, pcm);
    EXPECT_STREQ(pcm, c.pcm);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, ChosenStream, ::testing::ValuesIn(chosenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionDescription, KeepsTheFieldsAListenerShows) {
    const std::string text =
        "v=0\r\no=jdoe 2890844526 2890842807 IN IP4 192.0.2.10\r\ns=Radio \xC3\x9C\r\n"
        "i=Morning show\r\nc=IN IP4 239.1.1.1/127\r\nt=0 0\r\nm=audio 5004 RTP/AVP 96\r\n"
        "a=rtpmap:96 MPA/90000/2\r\na=fmtp:96 layer=3\r\na=ptime:26.12\r\ni=not the session's\r\n";
    Sdp::Description d;
    char why[128] = {};
    ASSERT_TRUE(Sdp::Parse(reinterpret_cast<const std::uint8_t*>(text.data()),
                           static_cast<int>(text.size()), &d, why, sizeof why))
        << why;
    EXPECT_STREQ(d.name, "Radio \xC3\x9C");
    EXPECT_STREQ(d.info, "Morning show");
    EXPECT_STREQ(d.origin, "jdoe 2890844526 2890842807 IN IP4 192.0.2.10");
    EXPECT_EQ(d.connection.ttl, 127);
    ASSERT_EQ(d.mediaCount, 1);
    const Sdp::Media& m = d.media[0];
    EXPECT_TRUE(m.audio);
    EXPECT_EQ(m.ptimeMs, 26);
    EXPECT_STREQ(m.fmtp, "layer=3");
    ASSERT_NE(m.MapOf(96), nullptr);
    EXPECT_STREQ(m.MapOf(96)->encoding, "MPA");
    EXPECT_EQ(m.MapOf(96)->clockRate, 90000);
    EXPECT_EQ(m.MapOf(96)->channels, 2);
    char codec[32];
    DescribeCodec(m, codec, sizeof codec);
    EXPECT_STREQ(codec, "MPA");
}

struct Broken {
    const char* name;
    std::string text;
    const char* reason;
};

std::string Repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

const Broken brokenCases[] = {
    {"Empty", "", "SDP: the description is empty"},
    {"NoVersion", "s=x\nc=IN IP4 239.0.0.1\n", "SDP: the description does not begin with v=0"},
    {"OtherVersion", "v=1\ns=x\n", "SDP: the description does not begin with v=0"},
    {"NotALine", "v=0\nhello\n", "SDP: a line is not of the form x=value"},
    {"ControlCharacter", std::string("v=0\ns=a\0b\n", 10), "SDP: a line holds a control character"},
    {"TooLong", "v=0\n" + std::string(Sdp::MaxBytes, 'x'), "SDP: the description is too long"},
    {"NameTooLong", "v=0\ns=" + std::string(Sdp::MaxText, 'n') + "\n",
     "SDP: the session name (s=) is too long"},
    {"TooManyMedia", "v=0\n" + Repeated("m=audio 5004 RTP/AVP 14\n", Sdp::MaxMedia + 1),
     "SDP: too many media lines (m=)"},
    {"TooManyFormats", "v=0\nm=audio 5004 RTP/AVP" + Repeated(" 14", Sdp::MaxFormats + 1) + "\n",
     "SDP: a media line (m=) has too many formats"},
    {"TooManyMaps",
     "v=0\nm=audio 5004 RTP/AVP 96\n" + Repeated("a=rtpmap:96 MPA/90000\n", Sdp::MaxFormats + 1),
     "SDP: too many payload type maps (a=rtpmap)"},
    {"PortOutOfRange", "v=0\nm=audio 65536 RTP/AVP 14\n",
     "SDP: a media line's port (m=) is malformed"},
    {"PayloadTypeOutOfRange", "v=0\nm=audio 5004 RTP/AVP 128\n",
     "SDP: a media line's payload type (m=) is malformed"},
    {"ShortMediaLine", "v=0\nm=audio 5004\n", "SDP: a media line (m=) is malformed"},
    {"BadAddress", "v=0\nc=IN IP4 239.0.0.256\n",
     "SDP: a connection address (c=) is no IPv4 address"},
    {"NameForAddress", "v=0\nc=IN IP4 example.org\n",
     "SDP: a connection address (c=) is no IPv4 address"},
    {"BadTtl", "v=0\nc=IN IP4 239.0.0.1/300\n", "SDP: a connection's TTL (c=) is malformed"},
    {"OtherNetwork", "v=0\nc=XX IP4 239.0.0.1\n", "SDP: a connection line (c=) is malformed"},
    {"BadMap", "v=0\nm=audio 5004 RTP/AVP 96\na=rtpmap:96 MPA\n",
     "SDP: a payload type's map (a=rtpmap) is malformed"},
    {"BadSourceFilter", "v=0\na=source-filter: incl IN IP4 232.1.1.1 host.example\n",
     "SDP: a source filter (a=source-filter) is malformed"},
};

class BrokenDescription : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenDescription, IsRefusedWithItsReason) {
    const Broken& c = GetParam();
    Sdp::Description d;
    char why[128] = {};
    EXPECT_FALSE(Sdp::Parse(reinterpret_cast<const std::uint8_t*>(c.text.data()),
                            static_cast<int>(c.text.size()), &d, why, sizeof why));
    EXPECT_STREQ(why, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, BrokenDescription, ::testing::ValuesIn(brokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
