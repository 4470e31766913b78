// RTP payloads of MPEG audio: the shape of one payload, the verdict on a run of packets (RFC 2250
// under payload type 14 or a dynamic one, a transport stream, or a refusal with its reason), and
// the frames put back together from fragments, with lost, repeated and late packets.
#include "RtpMpegAssembler.h"
#include "RtpShapeJudge.h"
#include "support/RtpTestPacket.h"
#include "support/AsDatagram.h"
#include "support/TsTestMuxer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A Layer III frame (MPEG-1, 128 kbit/s, 44.1 kHz: 417 bytes) and a Layer II one (192 kbit/s,
// 48 kHz: 576 bytes), their bodies different for each seed.
Bytes Frame(int seed, bool layer2 = false) {
    Bytes f = layer2 ? Bytes{0xFF, 0xFD, 0xA4, 0x04} : Bytes{0xFF, 0xFB, 0x90, 0x64};
    const Bytes body = Pattern(layer2 ? 572 : 413, seed);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The RFC 2250 header and bytes.
Bytes Mpa(int offset, const Bytes& bytes, int mbz = 0) {
    Bytes p = {static_cast<std::uint8_t>(mbz >> 8), static_cast<std::uint8_t>(mbz),
               static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
    p.insert(p.end(), bytes.begin(), bytes.end());
    return p;
}

// frames in RTP packets: perUnit frames to a timestamp, each unit cut into pieces of at most
// mtu bytes with their offsets.
std::vector<Bytes> Packetize(const std::vector<Bytes>& frames, int mtu, int perUnit = 1,
                             int type = 14, int firstSequence = 65530) {
    std::vector<Bytes> packets;
    int sequence = firstSequence;
    for (std::size_t f = 0; f < frames.size(); f += perUnit) {
        std::vector<Bytes> group(frames.begin() + f,
                                 frames.begin() + std::min(frames.size(), f + perUnit));
        const Bytes unit = Join(group);
        for (std::size_t at = 0; at < unit.size(); at += mtu) {
            const Bytes piece(unit.begin() + at,
                              unit.begin() +
                                  std::min(unit.size(), at + static_cast<std::size_t>(mtu)));
            packets.push_back(Rtp(type, sequence++ & 0xFFFF, static_cast<std::uint32_t>(f * 1152),
                                  Mpa(static_cast<int>(at), piece)));
        }
    }
    return packets;
}

std::vector<Bytes> Frames(int count, bool layer2 = false) {
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(Frame(i, layer2));
    return frames;
}

struct PayloadCase {
    const char* name;
    Bytes payload;
    MpegPayloadShape shape;
};

TEST(PayloadShape, OfOnePayload) {
    Bytes otherRate = Frame(2);
    otherRate[2] = 0x94; // 48 kHz
    const Bytes whole = Frame(0);
    Bytes badBitRate = Frame(3);
    badBitRate[2] = 0xF0;
    const std::vector<PayloadCase> cases = {
        {"OneFrame", Mpa(0, Frame(0)), MpegPayloadShape::Frames},
        {"TwoFrames", Mpa(0, Join({Frame(0), Frame(1)})), MpegPayloadShape::Frames},
        {"FirstPieceOfAFrame", Mpa(0, Bytes(whole.begin(), whole.begin() + 100)),
         MpegPayloadShape::Frames},
        {"LayerII", Mpa(0, Frame(0, true)), MpegPayloadShape::Frames},
        {"LaterPiece", Mpa(400, Pattern(17)), MpegPayloadShape::Fragment},
        {"SecondFrameOfAnotherStream", Mpa(0, Join({Frame(0), otherRate})),
         MpegPayloadShape::Other},
        {"ForbiddenBitRate", Mpa(0, badBitRate), MpegPayloadShape::Other},
        {"NoHeaderAtOffset0", Mpa(0, Pattern(400)), MpegPayloadShape::Other},
        {"MbzSet", Mpa(0, Frame(0), 0x0100), MpegPayloadShape::Other},
        {"HeaderOnly", Mpa(0, {}), MpegPayloadShape::Other},
        {"Silence", Bytes(400, 0), MpegPayloadShape::Other},
        {"TooShort", {0, 0, 0}, MpegPayloadShape::Other},
    };
    for (const PayloadCase& c : cases)
        EXPECT_EQ(JudgeMpegPayload(c.payload.data(), static_cast<int>(c.payload.size())), c.shape)
            << c.name;
}

TEST(PayloadShape, Rfc5219Adus) {
    auto adu = [](int size, bool continuation) {
        Bytes a = {static_cast<std::uint8_t>((continuation ? 0x80 : 0) | 0x40 | (size >> 8)),
                   static_cast<std::uint8_t>(size)};
        const Bytes frame = Frame(size);
        a.insert(a.end(), frame.begin(), frame.begin() + size);
        return a;
    };
    EXPECT_TRUE(LooksLikeAdus(adu(300, false).data(), 302));
    const Bytes two = Join({adu(300, false), adu(200, false)});
    EXPECT_TRUE(LooksLikeAdus(two.data(), static_cast<int>(two.size())));
    // Sizes that do not add up to the payload, and RFC 2250's own shape, are no ADUs.
    EXPECT_FALSE(LooksLikeAdus(two.data(), static_cast<int>(two.size()) - 1));
    const Bytes mpa = Mpa(0, Frame(0));
    EXPECT_FALSE(LooksLikeAdus(mpa.data(), static_cast<int>(mpa.size())));
}

// A run of packets and the verdict they earn, given at packet `at` (counted from 1) and never
// RFC 3640's AAC-hbr: AU headers of a 13-bit size and a 3-bit index behind their length in
// bits; RFC 6416's LATM with the config out of band: the unit behind its PayloadLengthInfo.
Bytes AacHbr(const std::vector<int>& sizes, int sent = -1) {
    Bytes p = {0x00, static_cast<std::uint8_t>(16 * sizes.size())};
    int total = 0;
    for (int size : sizes) {
        p.push_back(static_cast<std::uint8_t>(size >> 5));
        p.push_back(static_cast<std::uint8_t>((size & 0x1F) << 3));
        total += size;
    }
    const Bytes units = Pattern(sent >= 0 ? sent : total, 7);
    p.insert(p.end(), units.begin(), units.end());
    return p;
}
Bytes Latm(int size) {
    Bytes p(size / 255, 0xFF);
    p.push_back(static_cast<std::uint8_t>(size % 255));
    const Bytes unit = Pattern(size, 8);
    p.insert(p.end(), unit.begin(), unit.end());
    return p;
}

TEST(PayloadShape, AacOfRfc3640AndRfc6416) {
    const Bytes one = AacHbr({371});
    EXPECT_TRUE(LooksLikeAacHbr(one.data(), static_cast<int>(one.size())));
    const Bytes two = AacHbr({200, 180});
    EXPECT_TRUE(LooksLikeAacHbr(two.data(), static_cast<int>(two.size())));
    // A fragment of one long unit; two units whose sizes run past the payload are none.
    const Bytes fragment = AacHbr({3000}, 1400);
    EXPECT_TRUE(LooksLikeAacHbr(fragment.data(), static_cast<int>(fragment.size())));
    const Bytes short2 = AacHbr({200, 180}, 300);
    EXPECT_FALSE(LooksLikeAacHbr(short2.data(), static_cast<int>(short2.size())));
    EXPECT_FALSE(LooksLikeAacHbr(two.data(), static_cast<int>(two.size()) - 1));
    // Bytes past the one unit its header sizes: no such payload.
    const Bytes longer = AacHbr({200}, 250);
    EXPECT_FALSE(LooksLikeAacHbr(longer.data(), static_cast<int>(longer.size())));
    for (int size : {100, 254, 255, 300, 600}) {
        const Bytes latm = Latm(size);
        EXPECT_TRUE(LooksLikeLatm(latm.data(), static_cast<int>(latm.size()))) << size;
        EXPECT_FALSE(LooksLikeLatm(latm.data(), static_cast<int>(latm.size()) - 1)) << size;
    }
    const Bytes silence(640, 0);
    EXPECT_FALSE(LooksLikeAacHbr(silence.data(), 640));
    EXPECT_FALSE(LooksLikeLatm(silence.data(), 640));
}

// before; 0: none in the whole run.
struct VerdictCase {
    const char* name;
    std::vector<Bytes> packets;
    RtpVerdict verdict;
    int at;
    std::string reason = "";
    bool named = false; // a format named for the dynamic types
};

std::vector<Bytes> Typed(int type, const std::vector<Bytes>& payloads, int sequence = 10) {
    std::vector<Bytes> packets;
    for (const Bytes& p : payloads) {
        packets.push_back(Rtp(type, sequence, 90 * sequence, p));
        ++sequence;
    }
    return packets;
}

std::vector<VerdictCase> VerdictCases() {
    std::vector<Bytes> pcm(6, Pattern(640, 5));
    for (Bytes& p : pcm)
        p[0] = 0x12;
    const std::vector<Bytes> silence(6, Bytes(640, 0));
    std::vector<Bytes> adus;
    for (int i = 0; i < 6; ++i) {
        Bytes a = {0x41, 0x2C}; // one ADU of 300 bytes
        const Bytes frame = Frame(i);
        a.insert(a.end(), frame.begin(), frame.begin() + 300);
        adus.push_back(a);
    }
    // Packets of alternating sources, and one whose RTCP comes to the data port between.
    std::vector<Bytes> twoSources;
    for (int i = 0; i < 8; ++i)
        twoSources.push_back(Rtp(14, 100 + i, 0, Mpa(0, Frame(i)), i % 2 ? 1 : 2));
    std::vector<Bytes> withRtcp = Packetize(Frames(3), 1400);
    withRtcp.insert(withRtcp.begin() + 1, Bytes{0x80, 0xC8, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<Bytes> withRepeat = Packetize(Frames(3), 1400);
    withRepeat.insert(withRepeat.begin() + 1, withRepeat[0]);
    std::vector<Bytes> plain;
    for (int i = 0; i < 6; ++i)
        plain.push_back(Frame(i));
    // Every other frame of another rate: the frame starts never agree for long.
    std::vector<Bytes> mixedRates = Packetize(Frames(20), 1400);
    for (std::size_t i = 1; i < mixedRates.size(); i += 2)
        mixedRates[i][12 + 4 + 2] = 0x94;
    std::vector<Bytes> aacHbr, latm;
    for (int i = 0; i < 6; ++i) {
        aacHbr.push_back(AacHbr({300 + 10 * i}));
        latm.push_back(Latm(300 + 10 * i));
    }
    std::vector<Bytes> fragmentsOnly;
    for (int i = 0; i < 20; ++i)
        fragmentsOnly.push_back(Rtp(96, i, 0, Mpa(100 + i, Pattern(100, i))));
    return {
        {"Type14OneFramePerPacket", Packetize(Frames(5), 1400), RtpVerdict::MpegAudio, 3},
        {"Type14TwoFramesPerPacket", Packetize(Frames(8), 1400, 2), RtpVerdict::MpegAudio, 3},
        {"Type14Fragments", Packetize(Frames(5), 400), RtpVerdict::MpegAudio, 5},
        {"LayerII", Packetize(Frames(5, true), 1400), RtpVerdict::MpegAudio, 3},
        {"Dynamic96", Packetize(Frames(5), 1400, 1, 96), RtpVerdict::MpegAudio, 3},
        {"Dynamic127Fragments", Packetize(Frames(5), 300, 1, 127), RtpVerdict::MpegAudio, 5},
        {"RtcpBetweenLeavesTheRun", withRtcp, RtpVerdict::MpegAudio, 4},
        {"RepeatLeavesTheRun", withRepeat, RtpVerdict::MpegAudio, 4},
        {"TransportStream", Typed(33, std::vector<Bytes>(4, Bytes(1316, 0x47))),
         RtpVerdict::TransportStream, 3},
        {"L16PayloadType10", Typed(10, pcm), RtpVerdict::Pcm, 3},
        {"L16PayloadType11", Typed(11, pcm), RtpVerdict::Pcm, 3},
        {"Pcmu", Typed(0, pcm), RtpVerdict::Pcm, 3},
        {"Pcma", Typed(8, pcm), RtpVerdict::Pcm, 3},
        {"G722", Typed(9, pcm), RtpVerdict::Refused, 3,
         "RTP payload type 9: not MPEG audio (G.722)"},
        {"UnnamedStaticType", Typed(26, pcm), RtpVerdict::Refused, 3,
         "RTP payload type 26: not MPEG audio"},
        {"L16Dynamic", Typed(97, pcm), RtpVerdict::Refused, 3,
         "RTP payload type 97: a dynamic type; name its format with "
         "?format=L24/48000/2 or open its .sdp"},
        {"SilenceDynamic", Typed(96, silence), RtpVerdict::Refused, 3,
         "RTP payload type 96: a dynamic type; name its format with "
         "?format=L24/48000/2 or open its .sdp"},
        {"Rfc5219Dynamic", Typed(98, adus), RtpVerdict::Refused, 3,
         "RTP payload type 98: loss-tolerant MP3 (RFC 5219), not played"},
        {"Rfc5219UnderType14", Typed(14, adus), RtpVerdict::Refused, 3,
         "RTP payload type 14: loss-tolerant MP3 (RFC 5219), not played"},
        // AAC in RTP plays by its description alone, which names its config.
        {"AacHbrDynamic", Typed(97, aacHbr), RtpVerdict::Refused, 3,
         "RTP payload type 97: AAC (RFC 3640); open its .sdp, which names its config"},
        {"LatmDynamic", Typed(96, latm), RtpVerdict::Refused, 3,
         "RTP payload type 96: AAC (RFC 6416 LATM); open its .sdp, which names its config"},
        {"FramesOfTwoStreams", mixedRates, RtpVerdict::Refused, RtpShapeJudge::MaxUndecided,
         "RTP payload type 14: not MPEG audio"},
        {"OnlyLaterPieces", fragmentsOnly, RtpVerdict::Refused, RtpShapeJudge::MaxUndecided,
         "RTP payload type 96: a dynamic type; name its format with "
         "?format=L24/48000/2 or open its .sdp"},
        // A named format makes a dynamic type PCM whatever its payloads look like; the static
        // types stay what their number says.
        {"NamedDynamic", Typed(97, pcm), RtpVerdict::Pcm, 3, "", true},
        {"NamedDynamicOfMpegShape", Packetize(Frames(5), 1400, 1, 96), RtpVerdict::Pcm, 3, "",
         true},
        {"NamedBesideType14", Packetize(Frames(5), 1400), RtpVerdict::MpegAudio, 3, "", true},
        {"NamedBesideG722", Typed(9, pcm), RtpVerdict::Refused, 3,
         "RTP payload type 9: not MPEG audio (G.722)", true},
        {"SourcesAlternate", twoSources, RtpVerdict::Undecided, 0},
        {"PlainMpegAudio", plain, RtpVerdict::Undecided, 0},
        {"RandomBytes", std::vector<Bytes>(8, Pattern(500, 9)), RtpVerdict::Undecided, 0},
    };
}

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, ComesFromTheRunAndStays) {
    const VerdictCase& c = GetParam();
    RtpShapeJudge judge;
    judge.TakeDynamicTypesAsPcm(c.named);
    int given = 0;
    for (std::size_t i = 0; i < c.packets.size(); ++i) {
        const RtpVerdict v = judge.Feed(AsDatagram(c.packets[i]));
        if (v != RtpVerdict::Undecided && given == 0)
            given = static_cast<int>(i) + 1;
        if (given != 0)
            EXPECT_EQ(v, c.verdict) << "packet " << i + 1;
    }
    EXPECT_EQ(judge.Verdict(), c.verdict);
    EXPECT_EQ(given, c.at);
    EXPECT_EQ(judge.Reason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(Rtp, Verdict, ::testing::ValuesIn(VerdictCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames put back together: which come out whole, in order, and how many a loss costs.
struct AssemblyCase {
    const char* name;
    int frames;
    int mtu;
    int perUnit;
    std::vector<int> lost;     // indexes of packets that do not arrive
    std::vector<int> expected; // the frames that come out
    long dropped;
};

std::vector<AssemblyCase> AssemblyCases() {
    return {
        {"WholeFrames", 6, 1400, 1, {}, {0, 1, 2, 3, 4, 5}, 0},
        {"TwoFramesPerPacket", 6, 1400, 2, {}, {0, 1, 2, 3, 4, 5}, 0},
        {"FragmentsOf400", 6, 400, 1, {}, {0, 1, 2, 3, 4, 5}, 0},
        {"FragmentsOf150", 4, 150, 1, {}, {0, 1, 2, 3}, 0},
        // Units of three frames cut at 400 bytes: pieces end inside headers and frames.
        {"UnitsCutAcrossFrames", 6, 400, 3, {}, {0, 1, 2, 3, 4, 5}, 0},
        {"HeaderCutInTwo", 4, 419, 2, {}, {0, 1, 2, 3}, 0},
        {"FirstFragmentLost", 4, 400, 1, {2}, {0, 2, 3}, 1},
        {"LastFragmentLost", 4, 400, 1, {3}, {0, 2, 3}, 1},
        {"MiddleFragmentLost", 4, 150, 1, {4}, {0, 2, 3}, 1},
        {"TwoFramesLostApart", 6, 400, 1, {1, 8}, {1, 2, 3, 5}, 2},
        {"WholeFramePacketLost", 5, 1400, 1, {2}, {0, 1, 3, 4}, 0},
        // Where the frames after a lost piece of a unit begin is not known: the unit's rest goes.
        {"LossInAUnitCostsTheRestOfTheUnit", 6, 400, 3, {1}, {3, 4, 5}, 1},
    };
}

class Assembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(Assembly, HandsOnWholeFramesOnly) {
    const AssemblyCase& c = GetParam();
    const std::vector<Bytes> frames = Frames(c.frames);
    const std::vector<Bytes> packets = Packetize(frames, c.mtu, c.perUnit);
    RtpMpegAssembler assembler;
    ASSERT_TRUE(assembler.IsReady());
    Bytes out;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (std::find(c.lost.begin(), c.lost.end(), static_cast<int>(i)) != c.lost.end())
            continue;
        EXPECT_TRUE(assembler.Push(AsDatagram(packets[i])));
        out.insert(out.end(), assembler.Output(), assembler.Output() + assembler.OutputLength());
    }
    Bytes expected;
    for (int f : c.expected)
        expected.insert(expected.end(), frames[f].begin(), frames[f].end());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(assembler.DroppedFrames(), c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Rtp, Assembly, ::testing::ValuesIn(AssemblyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Repeats and late packets are not taken; a late fragment costs its frame only.
TEST(Assembly, RepeatsAndLatePackets) {
    const std::vector<Bytes> frames = Frames(4);
    const std::vector<Bytes> p = Packetize(frames, 400);
    RtpMpegAssembler assembler;
    Bytes out;
    auto push = [&](const Bytes& packet) {
        const bool taken = assembler.Push(AsDatagram(packet));
        out.insert(out.end(), assembler.Output(), assembler.Output() + assembler.OutputLength());
        return taken;
    };
    EXPECT_TRUE(push(p[0]));
    EXPECT_FALSE(push(p[0]));
    EXPECT_TRUE(push(p[1]));
    // Frame 1's fragments swapped: the second comes first, the first is then late.
    EXPECT_TRUE(push(p[3]));
    EXPECT_FALSE(push(p[2]));
    for (std::size_t i = 4; i < p.size(); ++i)
        EXPECT_TRUE(push(p[i]));
    EXPECT_EQ(out, Join({frames[0], frames[2], frames[3]}));
    EXPECT_EQ(assembler.DroppedFrames(), 1);
}

// Bytes that are no frame header where one belongs, and free format, go on as they come.
TEST(Assembly, UnframedBytesPassedOn) {
    const Bytes junk = Pattern(300, 7);
    Bytes free = {0xFF, 0xFB, 0x00, 0x64};
    free.resize(500, 0x55);
    for (const Bytes& bytes : {Join({Frame(0), junk}), free}) {
        RtpMpegAssembler assembler;
        const Bytes packet = Rtp(14, 1, 0, Mpa(0, bytes));
        ASSERT_TRUE(assembler.Push(AsDatagram(packet)));
        EXPECT_EQ(Bytes(assembler.Output(), assembler.Output() + assembler.OutputLength()), bytes);
    }
}

// Packets without the RFC 2250 header are not taken.
TEST(Assembly, NotTheShape) {
    RtpMpegAssembler assembler;
    for (const Bytes& packet :
         {Rtp(14, 1, 0, Mpa(0, Frame(0), 0x0001)), Rtp(14, 2, 0, {0, 0, 0}), Frame(0)})
        EXPECT_FALSE(assembler.Push(AsDatagram(packet)));
}

} // namespace
