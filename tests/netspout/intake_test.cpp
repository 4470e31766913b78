// The stream search and the framings on bytes alone: which header a run of datagrams confirms,
// the shape of RTP packets, their order, transport streams, and joins at every datagram of
// real streams.
#include "Datagrams.h"
#include "IntakeFeed.h"
#include "Joins.h"

#include "Datagram.h"
#include "support/AsDatagram.h"
#include "G711.h"
#include "MpegRtpPayload.h"
#include "RtpMpegAssembler.h"
#include "StreamIntake.h"
#include "TsPacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using namespace netspout_test;

struct ConfirmCase {
    const char* name;
    std::vector<Bytes> datagrams;
    int detectedBy; // index of the datagram that detects; -1: none does
    Bytes queued;   // the bytes handed on from the header on
    StreamFraming framing;
};

Bytes WithAt(Bytes b, size_t at, const Bytes& what) {
    std::copy(what.begin(), what.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

const Bytes FreeFormat = {0xFF, 0xFB, 0x00, 0x44};
const Bytes FreePadded = {0xFF, 0xFB, 0x02, 0x44};
const Bytes Layer2 = {0xFF, 0xFD, 0x90, 0x44}; // 160 kbit/s, 522-byte frames
const Bytes Mono = {0xFF, 0xFB, 0x90, 0xC4};   // the same frame length, single channel
const Bytes Mpeg25 = {0xFF, 0xE3, 0x40, 0x00}; // 32 kbit/s at 11.025 kHz, 208-byte frames

std::vector<ConfirmCase> ConfirmCases() {
    const Bytes two = FrameAt(0, 500, 1);
    const Bytes runsOver = FrameAt(300, 400, 2);
    const Bytes goesOn = WithAt(Filler(400, 3), 317, Layer3Header);
    const Bytes shortFrame = FrameAt(0, 300, 4);
    const Bytes startsWithHeader = FrameAt(0, 300, 5);
    const Bytes refutedFirst = Join({Layer3Header, FrameAt(46, 600, 6)});
    const Bytes otherMode = WithAt(FrameAt(0, 500, 7), 417, Mono);
    const Bytes freeThree =
        Join({FreeFormat, Filler(300, 8), FreeFormat, Filler(300, 8), FreeFormat, Filler(10, 8)});
    const Bytes freeTwo = Join({FreeFormat, Filler(300, 8), FreeFormat, Filler(10, 8)});
    const Bytes freeOne = Join({FreeFormat, Filler(300, 9)});
    const Bytes freeNext = Join({FreeFormat, Filler(300, 10), FreeFormat, Filler(50, 10)});
    const Bytes freeUneven =
        Join({FreeFormat, Filler(300, 8), FreeFormat, Filler(200, 8), FreeFormat, Filler(10, 8)});
    // The padded frame is a byte longer.
    const Bytes freePadded =
        Join({FreeFormat, Filler(300, 9), FreePadded, Filler(301, 9), FreeFormat, Filler(10, 9)});
    const Bytes freeOther = Join({FreeFormat, Filler(30, 11), Layer3Header, Filler(30, 11)});
    const Bytes layer2 = WithAt(WithAt(FrameAt(24, 600, 12), 0, Layer2), 522, Layer2);
    const Bytes layer2Alone = Join({Layer2, Filler(100, 13)});
    const Bytes mpeg25 = WithAt(WithAt(Filler(300, 20), 0, Mpeg25), 208, Mpeg25);
    // The reserved version's sync bits: no candidate, so the Layer III frame behind is found.
    const Bytes reservedVersion = Join({Bytes{0xFF, 0xEB, 0x90, 0x44}, FrameAt(20, 500, 21)});
    const Bytes tinyA = Join({Filler(150, 14), Layer3Header, Filler(46, 14)});
    const Bytes tinyB = Filler(200, 15);
    const Bytes tinyC = WithAt(Filler(200, 16), 167, Layer3Header);
    const Bytes rtpFrames = Join({Layer3Header, Filler(413, 17), Layer3Header, Filler(413, 17)});
    const Bytes rtpFrameAndPart =
        Join({Layer3Header, Filler(413, 20), Layer3Header, Filler(50, 20)});
    const Bytes rtpRest = Filler(363, 21);
    const Bytes rtpOneFrame = Join({Layer3Header, Filler(413, 18)});
    const Bytes rtpNoHeader = Filler(300, 19);
    return {
        {"SuccessorInTheSameDatagram", {two}, 0, two, StreamFraming::Raw},
        {"SuccessorInTheNextAtTheOffset",
         {runsOver, goesOn},
         1,
         Join({Bytes(runsOver.begin() + 300, runsOver.end()), goesOn}),
         StreamFraming::Raw},
        {"SuccessorAtTheNextOnesStart",
         {shortFrame, startsWithHeader},
         1,
         Join({shortFrame, startsWithHeader}),
         StreamFraming::Raw},
        {"RefutedCandidateThenATrueOne",
         {refutedFirst},
         0,
         Bytes(refutedFirst.begin() + 50, refutedFirst.end()),
         StreamFraming::Raw},
        {"SuccessorOfAnotherChannelModeRefutes", {otherMode}, -1, {}, StreamFraming::Raw},
        // Free format: two successors at the frame's distance confirm a header.
        {"FreeFormatInTheSameDatagram", {freeThree}, 0, freeThree, StreamFraming::Raw},
        {"FreeFormatOneSuccessorIsNotEnough", {freeTwo}, -1, {}, StreamFraming::Raw},
        {"FreeFormatInTheNext",
         {freeOne, freeNext},
         1,
         Join({freeOne, freeNext}),
         StreamFraming::Raw},
        {"FreeFormatSuccessorsAtUnevenDistances", {freeUneven}, -1, {}, StreamFraming::Raw},
        {"FreeFormatPaddedFrame", {freePadded}, 0, freePadded, StreamFraming::Raw},
        {"FreeFormatNextHeaderNotFreeRefutes", {freeOther}, -1, {}, StreamFraming::Raw},
        {"ConfirmedLayerTwoIsTheStream", {layer2, two}, 0, layer2, StreamFraming::Raw},
        {"ConfirmedMpeg25IsTheStream", {mpeg25}, 0, mpeg25, StreamFraming::Raw},
        {"ReservedVersionIsNoCandidate",
         {reservedVersion},
         0,
         Bytes(reservedVersion.begin() + 24, reservedVersion.end()),
         StreamFraming::Raw},
        {"UnconfirmedLayerTwoPassedOver", {layer2Alone, two}, 1, two, StreamFraming::Raw},
        {"SuccessorTwoDatagramsOn",
         {tinyA, tinyB, tinyC},
         2,
         Join({Bytes(tinyA.begin() + 150, tinyA.end()), tinyB, tinyC}),
         StreamFraming::Raw},
        {"RtpPayloadConfirmedInItself", {Rtp(7, rtpFrames)}, 0, rtpFrames, StreamFraming::Rtp},
        // The frame that goes on in the next packet (its offset counted from the run's start)
        // waits for its rest: only whole frames go on.
        {"RtpFrameGoingOnInTheNextPacket",
         {Rtp(7, rtpFrameAndPart), Rtp(8, rtpRest, 471)},
         1,
         Join({rtpFrameAndPart, rtpRest}),
         StreamFraming::Rtp},
        {"RtpOneFramePerPacket",
         {Rtp(7, rtpOneFrame), Rtp(8, rtpOneFrame)},
         1,
         Join({rtpOneFrame, rtpOneFrame}),
         StreamFraming::Rtp},
        {"RtpWithoutAHeaderAtThePayloadStartIsSearchedAsBytes",
         {Rtp(7, Join({rtpNoHeader, two}))},
         0,
         two,
         StreamFraming::Raw},
    };
}

class Confirmation : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(Confirmation, DetectsAtTheConfirmedHeader) {
    const ConfirmCase& c = GetParam();
    StreamIntake intake;
    ASSERT_TRUE(intake.IsReady());
    int detectedBy = -1;
    Bytes queued;
    for (size_t i = 0; i < c.datagrams.size() && detectedBy < 0; ++i) {
        if (intake.Detect(AsDatagram(c.datagrams[i]))) {
            detectedBy = static_cast<int>(i);
            queued = Pieces(intake);
        }
    }
    ASSERT_EQ(detectedBy, c.detectedBy);
    if (detectedBy < 0)
        return;
    EXPECT_EQ(queued, c.queued);
    EXPECT_TRUE(std::equal(intake.Header(), intake.Header() + 4, c.queued.begin()));
    EXPECT_EQ(intake.Framing(), c.framing);
}

INSTANTIATE_TEST_SUITE_P(StreamIntake, Confirmation, ::testing::ValuesIn(ConfirmCases()),
                         [](const ::testing::TestParamInfo<ConfirmCase>& info) {
                             return std::string(info.param.name);
                         });

// The RTP header's shapes (CSRC list, extension, padding) and the 4-byte audio header behind it,
// as the worker reads each datagram once and the assembler takes its audio bytes: exactly
// those of the payload, or nothing when either shape is wrong.
struct ShapeCase {
    const char* name;
    Bytes datagram;
    bool taken;
    int audioOffset, audioLength;
};

std::vector<ShapeCase> ShapeCases() {
    const Bytes audio = {0, 0, 0, 0};
    const Bytes payload = Filler(40, 1);
    const Bytes fixed = {0x80, 14, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
    auto with = [&](uint8_t first, uint8_t second, const Bytes& between, const Bytes& after) {
        Bytes b = fixed;
        b[0] = first;
        b[1] = second;
        return Join({b, between, audio, payload, after});
    };
    const Bytes twoCsrcs = Filler(8, 2);
    const Bytes extension = Join({Bytes{0xBE, 0xDE, 0, 2}, Filler(8, 3)});
    const Bytes padding = {0, 0, 3};
    return {
        {"Plain", with(0x80, 14, {}, {}), true, 16, 40},
        {"MarkerBitSet", with(0x80, 0x80 | 14, {}, {}), true, 16, 40},
        {"TwoCsrcs", with(0x82, 14, twoCsrcs, {}), true, 24, 40},
        {"Extension", with(0x90, 14, extension, {}), true, 28, 40},
        {"Padding", with(0xA0, 14, {}, padding), true, 16, 40},
        {"AllThree", with(0xB2, 14, Join({twoCsrcs, extension}), padding), true, 36, 40},
        {"Version1", with(0x40, 14, {}, {}), false, 0, 0},
        {"Version3", with(0xC0, 14, {}, {}), false, 0, 0},
        {"CsrcsPastTheEnd", Join({Bytes{0x8F, 14}, Filler(20, 4)}), false, 0, 0},
        {"ExtensionPastTheEnd", Join({fixed, Bytes{0xBE, 0xDE, 0, 40}, audio, payload}), false, 0,
         0},
        {"PaddingPastTheEnd", with(0xA0, 14, {}, Bytes{0, 0, 99}), false, 0, 0},
        {"PaddingOfZero", with(0xA0, 14, {}, Bytes{0, 0, 0}), false, 0, 0},
        {"AudioHeaderNotZero", Join({fixed, Bytes{0, 1, 0, 0}, payload}), false, 0, 0},
        {"ShortOfTheAudioHeader", Join({fixed, Bytes{0, 0, 0}}), false, 0, 0},
        {"EmptyPayload", Join({fixed, audio}), true, 16, 0},
    };
}

class RtpShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RtpShape, TakesOnlyTheShape) {
    const ShapeCase& c = GetParam();
    const Datagram datagram = AsDatagram(c.datagram);
    RtpMpegAssembler assembler;
    ASSERT_TRUE(assembler.IsReady());
    ASSERT_EQ(assembler.Push(datagram), c.taken);
    if (!c.taken)
        return;
    EXPECT_EQ(datagram.rtp.sequence, 1);
    EXPECT_EQ(datagram.rtp.payloadType, RtpPayloadMpegAudio);
    EXPECT_EQ(datagram.rtp.payloadOffset + MpegAudioHeaderSize, c.audioOffset);
    // The filler holds no frame header, so the bytes are handed on as they came.
    const auto first = c.datagram.begin() + c.audioOffset;
    EXPECT_EQ(Bytes(assembler.Output(), assembler.Output() + assembler.OutputLength()),
              Bytes(first, first + c.audioLength));
}

INSTANTIATE_TEST_SUITE_P(Rtp, RtpShape, ::testing::ValuesIn(ShapeCases()),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

// After an RTP detection only payloads go on, in order: duplicates and late packets, across
// the wrap of the 16-bit counter, packets of another payload type (which leave the numbering
// alone) and datagrams of another shape are skipped; the fragments of a long frame go on in
// turn.
TEST(Rtp, PayloadsInOrderAcrossTheWrap) {
    StreamIntake intake;
    const Bytes first = Join({Layer3Header, Filler(413, 1), Layer3Header, Filler(413, 1)});
    const Bytes d = Rtp(65534, first);
    ASSERT_TRUE(intake.Detect(AsDatagram(d)));
    ASSERT_EQ(intake.Framing(), StreamFraming::Rtp);
    struct Step {
        uint16_t sequence;
        uint16_t fragment;
        bool taken;
        uint8_t payloadType = RtpPayloadMpegAudio;
    } steps[] = {
        {65534, 0, false}, // duplicate of the detecting packet
        {65535, 0, true},  // next
        {0, 0, true},      // across the wrap
        {65535, 0, false}, // late
        {1, 0, true},      // a frame in two fragments
        {2, 301, true},
        {2, 301, false},   // duplicate fragment
        {40000, 0, false}, // half the counter back
        {3, 0, false, 96}, // MPEG audio's shape under other types
        {3, 0, false, RtpPayloadTransportStream},
        {3, 0, true},
    };
    for (const Step& s : steps) {
        const Bytes payload = Filler(300 + s.sequence % 7, static_cast<uint8_t>(s.sequence));
        Bytes packet = Rtp(s.sequence, payload, s.fragment);
        packet[1] = s.payloadType;
        const BYTE* bytes = nullptr;
        int length = -1;
        const bool taken = intake.Payload(AsDatagram(packet), &bytes, &length);
        ASSERT_EQ(taken, s.taken) << s.sequence << " of type " << int(s.payloadType);
        if (taken) {
            EXPECT_EQ(Bytes(bytes, bytes + length), payload) << s.sequence;
        }
    }
    const Bytes raw = FrameAt(0, 500, 2);
    const BYTE* bytes = nullptr;
    int length = 0;
    EXPECT_FALSE(intake.Payload(AsDatagram(raw), &bytes, &length));
}

// Seven transport packets that carry two confirming headers of 144-byte frames.
Bytes Transport() {
    Bytes b;
    for (int i = 0; i < 7; ++i)
        b = Join({b, Bytes{0x47, 0x01, 0x00, 0x10}, Filler(184, static_cast<uint8_t>(i))});
    const Bytes shortFrame = {0xFF, 0xF3, 0x48, 0xC4};
    b = WithAt(b, 200, shortFrame);
    return WithAt(b, 344, shortFrame);
}

TEST(TransportStream, RefusedThoughItCarriesConfirmedHeaders) {
    const Bytes ts = Transport();
    ASSERT_EQ(ts.size(), 1316u);
    EXPECT_TRUE(IsWholeTsPackets(ts.data(), 1316));
    StreamIntake intake;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(intake.Detect(AsDatagram(ts)));
    // In RTP packets as well.
    const Bytes inRtp = Rtp(1, ts);
    EXPECT_FALSE(intake.Detect(AsDatagram(inRtp)));
    // The same bytes with one packet's sync byte lost are detected at the first header.
    Bytes broken = ts;
    broken[188 * 3] = 0x46;
    EXPECT_FALSE(IsWholeTsPackets(broken.data(), 1316));
    ASSERT_TRUE(intake.Detect(AsDatagram(broken)));
    EXPECT_EQ(intake.PieceLength(0), 1316 - 200);
}

// 1316-byte pieces of a transport stream, each in an RTP packet of payload type 33.
std::vector<Bytes> InRtp33(const Bytes& ts) {
    std::vector<Bytes> out;
    uint16_t sequence = 100;
    for (const Bytes& piece : Cut(ts, 1316))
        out.push_back(RtpOf(33, sequence++, 0, piece));
    return out;
}

// The frames of an MPEG audio file as RFC 2250 packets: framesPerPacket whole frames each, or
// each frame cut into fragments of at most fragment bytes (0: not cut).
std::vector<Bytes> Rfc2250(const Bytes& file, int payloadType, int framesPerPacket,
                           size_t fragment) {
    const std::set<size_t> found = FrameStarts(file);
    const std::vector<size_t> starts(found.begin(), found.end());
    std::vector<Bytes> out;
    uint16_t sequence = 65530;
    for (size_t f = 0; f + 1 < starts.size(); f += framesPerPacket) {
        const size_t end = starts[std::min(f + framesPerPacket, starts.size() - 1)];
        const Bytes frames(file.begin() + static_cast<std::ptrdiff_t>(starts[f]),
                           file.begin() + static_cast<std::ptrdiff_t>(end));
        const uint32_t timestamp = static_cast<uint32_t>(f * 2351);
        const size_t piece = fragment ? fragment : frames.size();
        for (size_t at = 0; at < frames.size(); at += piece) {
            const size_t n = std::min(piece, frames.size() - at);
            const Bytes header = {0, 0, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)};
            out.push_back(
                RtpOf(payloadType, sequence++, timestamp,
                      Join({header, Bytes(frames.begin() + static_cast<std::ptrdiff_t>(at),
                                          frames.begin() + static_cast<std::ptrdiff_t>(at + n))})));
        }
    }
    return out;
}

// Whether got is a stretch of want that starts at one of its frames.
bool IsStretchOf(const Bytes& got, const Bytes& want) {
    for (size_t start : FrameStarts(want))
        if (start + got.size() <= want.size() &&
            std::equal(got.begin(), got.end(), want.begin() + static_cast<std::ptrdiff_t>(start)))
            return true;
    return false;
}

struct StreamCase {
    const char* name;
    std::vector<Bytes> (*datagrams)();
    int program;
    StreamFraming framing;
};

Bytes Mp3Ts() {
    return test::ReadFileBytes(test::FixturePath("ts/mp3.ts"));
}
Bytes Tune() {
    return test::ReadFileBytes(test::FixturePath("ts/tune.mp3"));
}

std::vector<StreamCase> StreamCases() {
    return {
        {"TransportStreamIn1316ByteDatagrams", [] { return Cut(Mp3Ts(), 1316); }, 0,
         StreamFraming::TransportStream},
        // ffmpeg's default: 1472 bytes, packets cut across datagrams.
        {"TransportStreamCutAnywhere", [] { return Cut(Mp3Ts(), 1472); }, 0,
         StreamFraming::TransportStream},
        {"TransportStreamInOddDatagrams", [] { return Cut(Mp3Ts(), 1001); }, 0,
         StreamFraming::TransportStream},
        {"TransportStreamInRtp", [] { return InRtp33(Mp3Ts()); }, 0,
         StreamFraming::RtpTransportStream},
        {"ProgramOneOfTwo",
         [] { return Cut(test::ReadFileBytes(test::FixturePath("ts/two.ts")), 1316); }, 1,
         StreamFraming::TransportStream},
        {"Rfc2250UnderPayloadType14", [] { return Rfc2250(Tune(), 14, 3, 0); }, 0,
         StreamFraming::Rtp},
        {"Rfc2250UnderDynamicType96", [] { return Rfc2250(Tune(), 96, 3, 0); }, 0,
         StreamFraming::Rtp},
        {"Rfc2250UnderDynamicType127OneFrameEach", [] { return Rfc2250(Tune(), 127, 1, 0); }, 0,
         StreamFraming::Rtp},
        {"Rfc2250FramesIn400ByteFragments", [] { return Rfc2250(Tune(), 14, 1, 400); }, 0,
         StreamFraming::Rtp},
        {"Rfc2250FragmentsUnderDynamicType", [] { return Rfc2250(Tune(), 97, 1, 400); }, 0,
         StreamFraming::Rtp},
    };
}

class Streams : public ::testing::TestWithParam<StreamCase> {};

// Each framing gives the MPEG audio it carries, byte for byte from a frame on, within the first
// tenth of the stream, and nothing of the framing's own bytes.
TEST_P(Streams, GiveTheAudioTheyCarry) {
    const StreamCase& c = GetParam();
    const std::vector<Bytes> datagrams = c.datagrams();
    const Bytes tune = Tune();
    ASSERT_GT(datagrams.size(), 50u);
    ASSERT_GT(tune.size(), 50000u);
    StreamIntake intake(c.program);
    ASSERT_TRUE(intake.IsReady());
    const Fed fed = Feed(intake, datagrams);
    ASSERT_TRUE(fed.detected);
    EXPECT_EQ(fed.framing, c.framing);
    EXPECT_TRUE(IsStretchOf(fed.audio, tune)) << fed.audio.size() << " bytes";
    EXPECT_GT(fed.audio.size(), tune.size() * 9 / 10);
    EXPECT_STREQ(fed.refusal.c_str(), "");
}

INSTANTIATE_TEST_SUITE_P(StreamIntake, Streams, ::testing::ValuesIn(StreamCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.name);
                         });

// Datagrams with the payload type of one stream changed to another.
std::vector<Bytes> Retyped(std::vector<Bytes> datagrams, uint8_t payloadType) {
    for (Bytes& d : datagrams)
        d[1] = payloadType;
    return datagrams;
}

// A session description names the framing: its payload type is the stream from its first
// packet (no judging of a dynamic type's shape), packets of any other type are not the stream
// whatever they carry, and a plain stream is not read as RTP.
struct DescribedCase {
    const char* name;
    std::vector<Bytes> (*datagrams)();
    DescribedFraming described;
    int detectedBy; // the datagram that detects; -1: none
    StreamFraming framing;
};

std::vector<DescribedCase> DescribedCases() {
    using K = DescribedKind;
    return {
        {"DynamicMpaFromItsFirstPacket",
         [] { return Rfc2250(Tune(), 96, 3, 0); },
         {K::RtpMpegAudio, 96},
         0,
         StreamFraming::Rtp},
        {"Type14FromItsFirstPacket",
         [] { return Rfc2250(Tune(), 14, 3, 0); },
         {K::RtpMpegAudio, 14},
         0,
         StreamFraming::Rtp},
        {"OtherTypeIsNotTheStream",
         [] { return Rfc2250(Tune(), 14, 3, 0); },
         {K::RtpMpegAudio, 96},
         -1,
         StreamFraming::Rtp},
        {"DynamicTransportStream",
         [] { return Retyped(InRtp33(Mp3Ts()), 98); },
         {K::RtpTransportStream, 98},
         1,
         StreamFraming::RtpTransportStream},
        {"Type33WhenAnotherIsDescribed",
         [] { return InRtp33(Mp3Ts()); },
         {K::RtpTransportStream, 98},
         -1,
         StreamFraming::RtpTransportStream},
        {"PlainBytesAsPlain",
         [] { return Cut(Tune(), 1024); },
         {K::Plain, -1},
         1,
         StreamFraming::Raw},
        {"PlainTransportStream",
         [] { return Cut(Mp3Ts(), 1316); },
         {K::Plain, -1},
         1,
         StreamFraming::TransportStream},
    };
}

class Described : public ::testing::TestWithParam<DescribedCase> {};

TEST_P(Described, TakesTheDescribedFramingAlone) {
    const DescribedCase& c = GetParam();
    const std::vector<Bytes> datagrams = c.datagrams();
    ASSERT_GT(datagrams.size(), 20u);
    StreamIntake intake(0, c.described);
    ASSERT_TRUE(intake.IsReady());
    int detectedBy = -1;
    for (size_t i = 0; i < datagrams.size() && detectedBy < 0; ++i)
        if (intake.Detect(AsDatagram(datagrams[i])))
            detectedBy = static_cast<int>(i);
    if (c.detectedBy < 0) {
        EXPECT_EQ(detectedBy, -1);
        return;
    }
    // A transport stream needs its tables first: it is found within its first datagrams.
    if (c.framing == StreamFraming::Rtp)
        EXPECT_EQ(detectedBy, c.detectedBy);
    else
        EXPECT_GE(detectedBy, 0);
    EXPECT_EQ(intake.Framing(), c.framing);
    // What follows is taken in that framing, and the stream's own payloads go on.
    const BYTE* bytes = nullptr;
    int length = 0;
    ASSERT_LT(static_cast<size_t>(detectedBy + 1), datagrams.size());
    EXPECT_TRUE(intake.Payload(AsDatagram(datagrams[detectedBy + 1]), &bytes, &length));
}

INSTANTIATE_TEST_SUITE_P(StreamIntake, Described, ::testing::ValuesIn(DescribedCases()),
                         [](const ::testing::TestParamInfo<DescribedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TransportStream, ServiceNameFromTheSdt) {
    StreamIntake intake;
    const Fed fed = Feed(intake, Cut(Mp3Ts(), 1316));
    ASSERT_TRUE(fed.detected);
    EXPECT_EQ(fed.service, "Lumacast fixture");
    EXPECT_EQ(intake.LostTransportPackets(), 0);
}

// A datagram lost on the way costs what it carried and nothing more: the transport stream's
// continuity counter counts its audio packets, and a fragment lost drops only its frame.
TEST(Losses, ALostDatagramCostsOnlyWhatItCarried) {
    const Bytes tune = Tune();
    {
        std::vector<Bytes> datagrams = Cut(Mp3Ts(), 1316);
        ASSERT_GT(datagrams.size(), 40u);
        datagrams.erase(datagrams.begin() + 30);
        StreamIntake intake;
        const Fed fed = Feed(intake, datagrams);
        ASSERT_TRUE(fed.detected);
        EXPECT_GT(intake.LostTransportPackets(), 0);
        EXPECT_LE(intake.LostTransportPackets(), 7);
        EXPECT_GT(fed.audio.size(), tune.size() * 8 / 10);
        EXPECT_LT(fed.audio.size(), tune.size());
    }
    {
        const std::set<size_t> found = FrameStarts(tune);
        const std::vector<size_t> starts(found.begin(), found.end());
        std::vector<Bytes> packets = Rfc2250(tune, 14, 1, 400);
        // Packet 41 is the second fragment of frame 20 (every frame takes two).
        const size_t lostFrame = 20;
        ASSERT_EQ(packets[2 * lostFrame + 1][15] | packets[2 * lostFrame + 1][14] << 8, 400);
        packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(2 * lostFrame + 1));
        StreamIntake intake;
        const Fed fed = Feed(intake, packets);
        ASSERT_TRUE(fed.detected);
        // From the first frame detection gave on, every frame but the lost one, whole.
        size_t first = 0;
        while (first < starts.size() &&
               !std::equal(fed.audio.begin(), fed.audio.begin() + 4, tune.begin() + starts[first]))
            ++first;
        ASSERT_LT(first, lostFrame);
        Bytes expected(tune.begin() + static_cast<std::ptrdiff_t>(starts[first]),
                       tune.begin() + static_cast<std::ptrdiff_t>(starts[lostFrame]));
        expected.insert(expected.end(),
                        tune.begin() + static_cast<std::ptrdiff_t>(starts[lostFrame + 1]),
                        tune.begin() + static_cast<std::ptrdiff_t>(starts.back()));
        EXPECT_EQ(fed.audio, expected);
    }
}

// L16 PCM as a PulseAudio-style sender sends it: 1280 bytes of samples per packet, under
// payload type 10, or under another type whose samples look as much like MPEG audio.
std::vector<Bytes> L16RtpAs(uint8_t payloadType) {
    std::vector<Bytes> out;
    std::mt19937 random(10);
    for (uint16_t i = 0; i < 60; ++i) {
        Bytes pcm = Filler(1280, static_cast<uint8_t>(i));
        for (size_t k = 0; k + 1 < pcm.size(); k += 37) {
            pcm[k] = 0xFF; // samples near full scale: header-like pairs
            pcm[k + 1] = static_cast<uint8_t>(0xF0 | (random() & 0x0F));
        }
        out.push_back(RtpOf(payloadType, i, i * 320u, pcm));
    }
    return out;
}

std::vector<Bytes> L16Rtp() {
    return L16RtpAs(10);
}
// G.722 is not played; its packets here are L16's bytes.
std::vector<Bytes> G722Rtp() {
    return L16RtpAs(9);
}

struct RefusalCase {
    const char* name;
    std::vector<Bytes> (*datagrams)();
    int program;
    const char* reason;
};

std::vector<RefusalCase> RefusalCases() {
    return {
        {"Ac3InTransportStream",
         [] { return Cut(test::ReadFileBytes(test::FixturePath("ts/ac3.ts")), 1316); }, 0,
         "transport stream: no MPEG audio (AC-3)"},
        {"Ac3InTransportStreamCutAnywhere",
         [] { return Cut(test::ReadFileBytes(test::FixturePath("ts/ac3.ts")), 1472); }, 0,
         "transport stream: no MPEG audio (AC-3)"},
        {"TransportStreamWithoutAudio",
         [] { return Cut(test::ReadFileBytes(test::FixturePath("ts/video.ts")), 1316); }, 0,
         "transport stream: no audio"},
        {"Ac3InRtp33", [] { return InRtp33(test::ReadFileBytes(test::FixturePath("ts/ac3.ts"))); },
         0, "transport stream: no MPEG audio (AC-3)"},
        {"ProgramNotInTheStream", [] { return Cut(Mp3Ts(), 1316); }, 3,
         "transport stream: no program 3"},
        {"G722Rtp", G722Rtp, 0, "RTP payload type 9: not MPEG audio (G.722)"},
    };
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NeverDetectedAndSayWhy) {
    const RefusalCase& c = GetParam();
    const std::vector<Bytes> datagrams = c.datagrams();
    ASSERT_GT(datagrams.size(), 20u);
    StreamIntake intake(c.program);
    const Fed fed = Feed(intake, datagrams);
    EXPECT_FALSE(fed.detected);
    EXPECT_EQ(fed.refusal, c.reason);
    // A real stream after the refused one is still found, and then nothing is refused.
    const Fed after = Feed(intake, Cut(Tune(), 1024));
    EXPECT_TRUE(after.detected);
    EXPECT_EQ(after.framing, StreamFraming::Raw);
    EXPECT_EQ(after.refusal, "");
    intake.Reset();
    EXPECT_STREQ(intake.Refusal(), "");
}

INSTANTIATE_TEST_SUITE_P(StreamIntake, Refusals, ::testing::ValuesIn(RefusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// The sender changes what it sends on the same group and port: a refused stream gives way to a
// playable one of the same framing.
TEST(Refusals, ARefusedStreamGivesWayToAPlayableOneOfItsFraming) {
    const struct {
        const char* what;
        std::vector<Bytes> refused, playable;
        StreamFraming framing;
    } cases[] = {
        {"G.722, then RFC 2250 under a dynamic type", G722Rtp(), Rfc2250(Tune(), 96, 3, 0),
         StreamFraming::Rtp},
        {"AC-3, then Layer III in a transport stream",
         Cut(test::ReadFileBytes(test::FixturePath("ts/ac3.ts")), 1316), Cut(Mp3Ts(), 1316),
         StreamFraming::TransportStream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamIntake intake;
        const Fed refused = Feed(intake, c.refused);
        ASSERT_FALSE(refused.detected);
        ASSERT_NE(refused.refusal, "");
        const Fed played = Feed(intake, c.playable);
        EXPECT_TRUE(played.detected);
        EXPECT_EQ(played.framing, c.framing);
        EXPECT_EQ(played.refusal, "");
    }
}

// PCM under a static type is detected on the judge's verdict and handed on as 16-bit
// little-endian samples, packet by packet in sequence: a repeated or late packet is skipped.
TEST(PcmIntake, StaticTypesPlayAsLittleEndianSamples) {
    std::vector<Bytes> packets = L16Rtp();
    // The tenth again, and the fifth after the twentieth.
    packets.insert(packets.begin() + 10, packets[9]);
    packets.insert(packets.begin() + 21, packets[4]);
    StreamIntake intake;
    const Fed fed = Feed(intake, packets);
    ASSERT_TRUE(fed.detected);
    EXPECT_EQ(fed.framing, StreamFraming::RtpPcm);
    EXPECT_EQ(intake.Pcm().sampleRate, 44100);
    EXPECT_EQ(intake.Pcm().channels, 2);
    EXPECT_EQ(fed.refusal, "");
    // From the packet of the verdict (the judge's third) on, each once, swapped.
    Bytes expected;
    const std::vector<Bytes> sent = L16Rtp();
    for (size_t i = RtpShapeJudge::ConfirmPackets - 1; i < sent.size(); ++i)
        for (size_t k = 12; k + 1 < sent[i].size(); k += 2) {
            expected.push_back(sent[i][k + 1]);
            expected.push_back(sent[i][k]);
        }
    EXPECT_EQ(fed.audio, expected);

    // G.711: each code becomes a sample of the law's table.
    const struct {
        uint8_t payloadType;
        std::int16_t (*law)(std::uint8_t);
    } laws[] = {{0, MuLawSample}, {8, ALawSample}};
    for (const auto& law : laws) {
        std::vector<Bytes> coded;
        for (uint16_t i = 0; i < 8; ++i) {
            Bytes codes(160);
            for (size_t k = 0; k < codes.size(); ++k)
                codes[k] = static_cast<uint8_t>(k + i);
            coded.push_back(RtpOf(law.payloadType, i, i * 160u, codes));
        }
        StreamIntake g711;
        const Fed decoded = Feed(g711, coded);
        ASSERT_TRUE(decoded.detected) << int(law.payloadType);
        EXPECT_EQ(g711.Pcm().sampleRate, 8000);
        EXPECT_EQ(g711.Pcm().channels, 1);
        Bytes samples;
        for (size_t i = RtpShapeJudge::ConfirmPackets - 1; i < coded.size(); ++i)
            for (size_t k = 12; k < coded[i].size(); ++k) {
                const auto sample = static_cast<std::uint16_t>(law.law(coded[i][k]));
                samples.push_back(static_cast<uint8_t>(sample & 0xFF));
                samples.push_back(static_cast<uint8_t>(sample >> 8));
            }
        EXPECT_EQ(decoded.audio, samples) << int(law.payloadType);
    }
}

// 1 ms packets of a 24-bit stereo stream at 48 kHz as AES67 devices send them (48 frames of
// 6 bytes), under payloadType, every sample different.
std::vector<Bytes> L24Rtp(uint8_t payloadType) {
    std::vector<Bytes> out;
    for (uint16_t i = 0; i < 12; ++i) {
        Bytes samples(288);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = static_cast<uint8_t>(k * 7 + i * 13 + k / 3);
        out.push_back(RtpOf(payloadType, i, i * 48u, samples));
    }
    return out;
}

// The samples of packets from the first on, each 3-byte (or 2-byte) sample reversed.
Bytes LittleEndianFrom(const std::vector<Bytes>& packets, size_t first, int sampleBytes) {
    Bytes out;
    for (size_t i = first; i < packets.size(); ++i)
        for (size_t k = 12; k + sampleBytes <= packets[i].size(); k += sampleBytes)
            for (int b = sampleBytes - 1; b >= 0; --b)
                out.push_back(packets[i][k + b]);
    return out;
}

// A format named for a dynamic type (the address option), or bound by a description: the type
// plays as that PCM; a stream of another format is refused, never played as the name says.
TEST(PcmIntake, NamedAndDescribedFormats) {
    const PcmFormat l24 = {PcmEncoding::L24, 48000, 2};
    const PcmFormat l16Mono = {PcmEncoding::L16, 48000, 1};
    const PcmFormat l16Stereo = {PcmEncoding::L16, 44100, 2};
    DescribedFraming describedL24;
    describedL24.kind = DescribedKind::RtpPcm;
    describedL24.payloadType = 97;
    describedL24.pcm = l24;
    DescribedFraming describedMpeg;
    describedMpeg.kind = DescribedKind::RtpMpegAudio;
    describedMpeg.payloadType = 97;
    const struct {
        const char* what;
        std::vector<Bytes> packets;
        const PcmFormat* named;
        DescribedFraming described;
        int firstPlayed; // the packet whose samples are handed on first; -1: refused
        int sampleBytes;
        const char* refusal;
    } cases[] = {
        {"L24 named", L24Rtp(97), &l24, {}, RtpShapeJudge::ConfirmPackets - 1, 3, ""},
        {"L16 named under a dynamic type",
         L24Rtp(98),
         &l16Mono,
         {},
         RtpShapeJudge::ConfirmPackets - 1,
         2,
         ""},
        {"a static type of the named format",
         L16Rtp(),
         &l16Stereo,
         {},
         RtpShapeJudge::ConfirmPackets - 1,
         2,
         ""},
        {"L24 described", L24Rtp(97), nullptr, describedL24, 0, 3, ""},
        {"described and named alike", L24Rtp(97), &l24, describedL24, 0, 3, ""},
        {"a dynamic type unnamed",
         L24Rtp(97),
         nullptr,
         {},
         -1,
         0,
         "RTP payload type 97: a dynamic type; name its format with ?format=L24/48000/2 or "
         "open its .sdp"},
        {"a static type of another format",
         L16Rtp(),
         &l24,
         {},
         -1,
         0,
         "RTP payload type 10 is L16/44100/2, not ?format=L24/48000/2"},
        {"MPEG audio under type 14",
         Rfc2250(Tune(), 14, 3, 0),
         &l24,
         {},
         -1,
         0,
         "RTP payload type 14 is MPEG audio, not ?format=L24/48000/2"},
        {"a transport stream in RTP",
         InRtp33(Mp3Ts()),
         &l24,
         {},
         -1,
         0,
         "RTP payload type 33 is a transport stream, not ?format=L24/48000/2"},
        {"plain MPEG audio",
         Cut(Tune(), 1024),
         &l24,
         {},
         -1,
         0,
         "the stream is plain UDP, not ?format=L24/48000/2"},
        {"a description of another format", L24Rtp(97), &l16Mono, describedL24, -1, 0,
         "the description's payload type 97 is L24/48000/2, not ?format=L16/48000/1"},
        {"a description of MPEG audio", Rfc2250(Tune(), 97, 3, 0), &l24, describedMpeg, -1, 0,
         "the description's payload type 97 is no PCM, not ?format=L24/48000/2"},
        {"G.722 named", G722Rtp(), &l24, {}, -1, 0, "RTP payload type 9: not MPEG audio (G.722)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamIntake intake(0, c.described);
        if (c.named)
            intake.NamePcmFormat(*c.named);
        const Fed fed = Feed(intake, c.packets);
        EXPECT_EQ(fed.refusal, c.refusal);
        if (c.firstPlayed < 0) {
            EXPECT_FALSE(fed.detected);
            continue;
        }
        ASSERT_TRUE(fed.detected);
        EXPECT_EQ(fed.framing, StreamFraming::RtpPcm);
        const PcmFormat expected = c.described.kind == DescribedKind::RtpPcm ? c.described.pcm
                                   : c.named && c.named != &l16Stereo        ? *c.named
                                                                             : l16Stereo;
        EXPECT_EQ(intake.Pcm(), expected);
        EXPECT_EQ(fed.audio, LittleEndianFrom(c.packets, c.firstPlayed, c.sampleBytes));
    }
}

// An AES67 device's eight channels: the first two play by default, the chosen ones otherwise,
// and a stream without a channel chosen is refused, saying which.
TEST(PcmIntake, ChannelsOfAnEightChannelStream) {
    DescribedFraming eight;
    eight.kind = DescribedKind::RtpPcm;
    eight.payloadType = 98;
    eight.pcm = {PcmEncoding::L24, 48000, 8};
    std::vector<Bytes> packets;
    for (uint16_t i = 0; i < 6; ++i) {
        Bytes samples(48 * 8 * 3);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = static_cast<uint8_t>(k + i * 5);
        packets.push_back(RtpOf(98, i, i * 48u, samples));
    }
    // Channels from 0: sample c of each 24-byte frame, reversed.
    auto picked = [&](std::vector<int> channels) {
        Bytes out;
        for (const Bytes& p : packets)
            for (size_t frame = 12; frame + 24 <= p.size(); frame += 24)
                for (int c : channels)
                    for (int b = 2; b >= 0; --b)
                        out.push_back(p[frame + static_cast<size_t>(c) * 3 + b]);
        return out;
    };
    const struct {
        const char* what;
        PcmChannelChoice choice;
        std::vector<int> played;
        const char* refusal;
    } cases[] = {
        {"by default", {}, {0, 1}, ""},
        {"3 and 4", {3, 4}, {2, 3}, ""},
        {"8 alone", {8, 0}, {7}, ""},
        {"a ninth",
         {1, 9},
         {},
         "RTP payload type 98: the stream (L24 48 kHz 8 ch) has no channel 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamIntake intake(0, eight);
        intake.ChoosePcmChannels(c.choice);
        const Fed fed = Feed(intake, packets);
        EXPECT_EQ(fed.refusal, c.refusal);
        if (c.played.empty()) {
            EXPECT_FALSE(fed.detected);
            continue;
        }
        ASSERT_TRUE(fed.detected);
        EXPECT_EQ(intake.Pcm().channels, static_cast<int>(c.played.size()));
        EXPECT_EQ(intake.PcmStream().channels, 8);
        EXPECT_EQ(fed.audio, picked(c.played));
    }
}

// A packet the reorder window gave up on: its frames play as silence, told by the timestamps.
TEST(PcmIntake, ALostPacketPlaysAsSilenceOfItsLength) {
    std::vector<Bytes> packets = L16Rtp();
    packets.erase(packets.begin() + 20);
    packets.erase(packets.begin() + 30, packets.begin() + 32);
    StreamIntake intake;
    const Fed fed = Feed(intake, packets);
    ASSERT_TRUE(fed.detected);
    // 1280 bytes of stereo L16 a packet: 320 frames, three packets lost.
    EXPECT_EQ(intake.PcmSilentFrames(), 3 * 320);
    const std::vector<Bytes> sent = L16Rtp();
    const size_t first = RtpShapeJudge::ConfirmPackets - 1;
    ASSERT_EQ(fed.audio.size(), (sent.size() - first) * 1280);
    Bytes expected = LittleEndianFrom(sent, first, 2);
    std::fill(expected.begin() + (20 - first) * 1280, expected.begin() + (21 - first) * 1280, 0);
    std::fill(expected.begin() + (31 - first) * 1280, expected.begin() + (33 - first) * 1280, 0);
    EXPECT_EQ(fed.audio, expected);
}

class Joins : public ::testing::TestWithParam<const char*> {};

// Every datagram of a continuous cut as a listener's first: the header found starts a frame of
// the stream (so the format is the stream's), within a datagram or two.
TEST_P(Joins, EveryDatagramFindsAFrameStart) {
    const Bytes stream = test::ReadFileBytes(test::FixturePath(GetParam()));
    ASSERT_GT(stream.size(), 30000u) << GetParam();
    ASSERT_GT(FrameStarts(stream).size(), 100u);
    for (size_t size : {1024u, 1316u, 300u}) {
        const JoinResult r = JoinEverywhere(stream, size);
        EXPECT_GT(r.joins, 20) << size;
        EXPECT_EQ(r.wrong, 0) << size << ": " << r.firstProblem;
        EXPECT_EQ(r.undetected, 0) << size << ": " << r.firstProblem;
        printf("%s in %zu-byte datagrams: %d joins, at most %d datagrams to detect\n", GetParam(),
               size, r.joins, r.mostDatagrams);
    }
}

// A 320 kbit/s stream whose frames each hold two matching free-format headers (as a stream's
// bytes now and then do by chance; of another channel mode from frame to frame): every join
// finds the stream's own frames.
TEST(FreeFormat, ChanceHeadersInsideA320kStreamAreNoStream) {
    const Bytes header = {0xFF, 0xFB, 0xE4, 0x44}; // 320 kbit/s at 48 kHz: 960-byte frames
    std::mt19937 random(320);
    Bytes stream;
    for (int frame = 0; frame < 300; ++frame) {
        Bytes bytes = Join({header, Filler(956, static_cast<uint8_t>(frame))});
        const Bytes chance = {0xFF, 0xFB, 0x04, static_cast<uint8_t>(0x04 | (frame % 4) << 6)};
        const size_t first = 8 + random() % 300;
        const size_t second = first + 100 + random() % 200;
        bytes = WithAt(WithAt(bytes, first, chance), second, chance);
        stream = Join({stream, bytes});
    }
    for (size_t size : {188u, 300u, 500u, 1024u, 1316u, 1400u}) {
        const JoinResult r = JoinEverywhere(stream, size);
        EXPECT_GT(r.joins, 100) << size;
        EXPECT_EQ(r.wrong, 0) << size << ": " << r.firstProblem;
        EXPECT_EQ(r.undetected, 0) << size << ": " << r.firstProblem;
    }
}

INSTANTIATE_TEST_SUITE_P(StreamIntake, Joins,
                         ::testing::Values("joins/speech_s44_128.mp3", "joins/music_s44_128.mp3",
                                           "joins/noise_s44_128.mp3", "joins/speech_s48_320.mp3",
                                           "joins/music_s48_320.mp3", "joins/noise_s48_320.mp3",
                                           "joins/speech_m24_64.mp3", "joins/music_m24_64.mp3",
                                           "joins/noise_m24_64.mp3", "joins/speech_s44_vbr.mp3",
                                           "joins/music_s44_vbr.mp3", "joins/noise_s44_vbr.mp3",
                                           "joins/speech_s44_free320.mp3",
                                           "joins/music_s44_free320.mp3",
                                           "joins/noise_s44_free320.mp3"));

} // namespace
