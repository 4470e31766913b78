// RTP AAC as ffmpeg and GStreamer send it, read with the fmtp of the SDP that describes it: RFC
// 3640 (several units a packet, or one unit in fragments) and RFC 6416 (elements whole or in
// fragments, the config in the description or in band) give back the ADTS stream's access units
// byte for byte; a lost packet costs the units it carried and nothing else; duplicates give nothing
// twice; the AU header's optional fields; fmtp parameters as descriptions write them, and what is
// refused.
#include "AdtsHeader.h"
#include "FormatParameters.h"
#include "Mp4aLatmAssembler.h"
#include "Mp4aLatmFormat.h"
#include "Mpeg4GenericAssembler.h"
#include "Mpeg4GenericFormat.h"
#include "SessionDescription.h"
#include "support/AacFixture.h"
#include "support/RtpTestPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> ReferenceUnits() {
    const Bytes file = ReadAacFixture("rtp.adts");
    std::vector<Bytes> units;
    std::size_t at = 0;
    AdtsHeaderFields h;
    while (at + AdtsHeaderSize <= file.size() && ReadAdtsHeader(file.data() + at, &h)) {
        units.emplace_back(file.begin() + at + h.headerLength, file.begin() + at + h.frameLength);
        at += h.frameLength;
    }
    EXPECT_EQ(at, file.size());
    return units;
}

// The datagrams of a capture: each behind its length in four bytes.
std::vector<Bytes> Capture(const std::string& name) {
    const Bytes file = ReadAacFixture(name);
    std::vector<Bytes> datagrams;
    for (std::size_t at = 0; at + 4 <= file.size();) {
        const std::size_t n =
            (file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        at += 4;
        if (at + n > file.size())
            break;
        datagrams.emplace_back(file.begin() + at, file.begin() + at + n);
        at += n;
    }
    EXPECT_FALSE(datagrams.empty());
    return datagrams;
}

// The fmtp of the SDP ffmpeg wrote, as the session description reader keeps it.
std::string Fmtp(const std::string& name) {
    const Bytes text = ReadAacFixture(name);
    Sdp::Description d;
    char why[160] = {};
    EXPECT_TRUE(Sdp::Parse(text.data(), static_cast<int>(text.size()), &d, why, sizeof why)) << why;
    return d.mediaCount > 0 ? d.media[0].fmtp : "";
}

template <class Assembler>
std::vector<Bytes> Assemble(Assembler& assembler, const std::vector<Bytes>& datagrams) {
    std::vector<Bytes> units;
    for (const Bytes& d : datagrams) {
        assembler.Push(ReadDatagram(d.data(), static_cast<int>(d.size())));
        for (int i = 0; i < assembler.Units().Count(); ++i)
            units.emplace_back(assembler.Units().Data(i),
                               assembler.Units().Data(i) + assembler.Units().Length(i));
    }
    return units;
}

// Units compared by count and by the first that differs, not printed whole.
void ExpectUnits(const std::vector<Bytes>& actual, const std::vector<Bytes>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i)
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "unit " << i << " differs: " << actual[i].size() << " bytes, "
                          << expected[i].size() << " expected";
            return;
        }
}

// Whether some is reference with units left out, the rest in order.
bool IsOrderedSubset(const std::vector<Bytes>& some, const std::vector<Bytes>& reference) {
    std::size_t r = 0;
    for (const Bytes& u : some) {
        while (r < reference.size() && reference[r] != u)
            ++r;
        if (r == reference.size())
            return false;
        ++r;
    }
    return true;
}

// Every seventh datagram lost (never the last ones, which end the stream).
std::vector<Bytes> Lossy(const std::vector<Bytes>& datagrams, int* lost) {
    std::vector<Bytes> kept;
    *lost = 0;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        if (i % 7 == 3 && i + 4 < datagrams.size()) {
            ++*lost;
            continue;
        }
        kept.push_back(datagrams[i]);
    }
    return kept;
}

Mpeg4GenericFormat GenericFormat(const std::string& fmtp) {
    Mpeg4GenericFormat format;
    const char* refusal = nullptr;
    EXPECT_TRUE(ReadMpeg4GenericFormat(fmtp.c_str(), &format, &refusal)) << refusal;
    return format;
}

bool Fragments(const std::string& name) {
    return name.size() > 3 && name.compare(name.size() - 3, 3, "200") == 0;
}

TEST(RtpAac, Mpeg4GenericOfFfmpegAndGstreamerGivesTheStreamsUnits) {
    const std::vector<Bytes> reference = ReferenceUnits();
    ASSERT_GT(reference.size(), 40u);
    for (const char* name : {"hbr", "hbr200", "gst-hbr", "gst-hbr200"}) {
        SCOPED_TRACE(name);
        const Mpeg4GenericFormat format = GenericFormat(Fmtp(std::string(name) + ".sdp"));
        EXPECT_EQ(format.sizeLength, 13);
        EXPECT_EQ(format.indexLength, 3);
        EXPECT_EQ(Bytes(format.audio.bytes, format.audio.bytes + format.audio.byteLength),
                  (Bytes{0x12, 0x10}));
        EXPECT_EQ(format.audio.outputRate, 44100u);
        EXPECT_EQ(format.audio.outputChannels, 2);
        const std::vector<Bytes> datagrams = Capture(std::string(name) + ".cap");
        Mpeg4GenericAssembler whole(format);
        ASSERT_TRUE(whole.IsReady());
        // ffmpeg's muxer holds its last unit or two back at the end of its input.
        const std::vector<Bytes> out = Assemble(whole, datagrams);
        EXPECT_GE(out.size() + 2, reference.size());
        ExpectUnits(out, std::vector<Bytes>(reference.begin(), reference.begin() + out.size()));
        EXPECT_EQ(whole.DroppedUnits(), 0);

        // A packet lost costs its units; a duplicate gives nothing twice.
        int lost = 0;
        std::vector<Bytes> lossy = Lossy(datagrams, &lost);
        lossy.insert(lossy.begin() + 10, lossy[9]);
        Mpeg4GenericAssembler broken(format);
        const std::vector<Bytes> kept = Assemble(broken, lossy);
        EXPECT_TRUE(IsOrderedSubset(kept, reference));
        EXPECT_LT(kept.size(), out.size());
        if (Fragments(name)) {
            // Every unit spans two packets or more: each loss breaks one.
            EXPECT_EQ(kept.size() + lost, out.size());
            EXPECT_EQ(broken.DroppedUnits(), lost);
        }
    }
}

TEST(RtpAac, Mp4aLatmOfFfmpegAndGstreamerGivesTheStreamsUnits) {
    const std::vector<Bytes> reference = ReferenceUnits();
    // GStreamer's config ends behind its AudioSpecificConfig (40002420).
    for (const char* name : {"latm", "latm200", "gst-latm", "gst-latm200"}) {
        SCOPED_TRACE(name);
        Mp4aLatmFormat format;
        const char* refusal = nullptr;
        ASSERT_TRUE(ReadMp4aLatmFormat(Fmtp(std::string(name) + ".sdp").c_str(), &format, &refusal))
            << refusal;
        EXPECT_FALSE(format.muxConfigPresent);
        ASSERT_TRUE(format.hasConfig);
        EXPECT_EQ(Bytes(format.config.audio.bytes,
                        format.config.audio.bytes + format.config.audio.byteLength),
                  (Bytes{0x12, 0x10}));
        const std::vector<Bytes> datagrams = Capture(std::string(name) + ".cap");
        Mp4aLatmAssembler whole(format);
        ASSERT_TRUE(whole.IsReady());
        ExpectUnits(Assemble(whole, datagrams), reference);
        EXPECT_EQ(whole.DroppedElements(), 0);
        ASSERT_NE(whole.Config(), nullptr);
        EXPECT_EQ(whole.Config()->audio.outputRate, 44100u);

        int lost = 0;
        std::vector<Bytes> lossy = Lossy(datagrams, &lost);
        lossy.insert(lossy.begin() + 10, lossy[9]);
        Mp4aLatmAssembler broken(format);
        const std::vector<Bytes> out = Assemble(broken, lossy);
        EXPECT_TRUE(IsOrderedSubset(out, reference));
        // Each loss costs the element it carried some bytes of, and nothing else.
        EXPECT_EQ(out.size() + lost, reference.size());
    }
}

void PutLengthInfo(TestBits& b, int length) {
    for (; length >= 255; length -= 255)
        b.Put(8, 255);
    b.Put(8, length);
}

TEST(RtpAac, Mp4aLatmWithTheConfigInBand) {
    // cpresent=1: the first element brings the StreamMuxConfig ffmpeg's SDP gives (44 bits of
    // 400024203fc0), which shifts its unit off byte boundaries; the others use it.
    const std::vector<Bytes> reference = ReferenceUnits();
    std::vector<Bytes> datagrams;
    for (std::size_t i = 0; i < 12; ++i) {
        TestBits e;
        const bool first = i == 0;
        e.Put(1, first ? 0 : 1);
        if (first)
            e.Put(32, 0x40002420).Put(12, 0x3fc0 >> 4);
        PutLengthInfo(e, static_cast<int>(reference[i].size()));
        e.PutBytes(reference[i]);
        datagrams.push_back(
            Rtp(0x80 | 97, static_cast<std::uint16_t>(100 + i), 1024 * i, e.Bytes()));
    }
    Mp4aLatmFormat format;
    const char* refusal = nullptr;
    ASSERT_TRUE(ReadMp4aLatmFormat("profile-level-id=41; CPresent = 1", &format, &refusal));
    EXPECT_TRUE(format.muxConfigPresent);
    EXPECT_FALSE(format.hasConfig);
    Mp4aLatmAssembler assembler(format);
    ExpectUnits(Assemble(assembler, datagrams),
                std::vector<Bytes>(reference.begin(), reference.begin() + 12));
    ASSERT_NE(assembler.Config(), nullptr);
    EXPECT_EQ(assembler.ConfigChanges(), 1);
    // Joined after the config: nothing until one comes.
    Mp4aLatmAssembler late(format);
    EXPECT_TRUE(Assemble(late, std::vector<Bytes>(datagrams.begin() + 1, datagrams.end())).empty());
}

TEST(RtpAac, AuHeadersOptionalFieldsAndBounds) {
    // Time stamp deltas behind their flags, the random access flag and auxiliary data ahead of
    // the units.
    const Mpeg4GenericFormat format =
        GenericFormat("streamType=5; mode=AAC-hbr; config=1190; CTSDeltaLength=16; "
                      "DTSDeltaLength=6; RandomAccessIndication=1; AuxiliaryDataSizeLength=8");
    EXPECT_EQ(format.audio.outputRate, 48000u);
    const std::vector<Bytes> units = {Bytes(30, 0x11), Bytes(2, 0x22), Bytes(500, 0x33)};
    TestBits headers;
    for (std::size_t i = 0; i < units.size(); ++i) {
        headers.Put(13, static_cast<std::uint32_t>(units[i].size())).Put(3, 0);
        headers.Put(1, i == 1).Put(i == 1 ? 16 : 0, 0x1234); // CTS
        headers.Put(1, i != 1).Put(i != 1 ? 6 : 0, 9);       // DTS
        headers.Put(1, i == 0);                              // random access point
    }
    const int headerBits = headers.Count();
    TestBits payload;
    payload.Put(16, headerBits);
    payload.PutBytes(headers.Bytes());
    payload.Put(8, 12).Put(12, 0xABC).Put(4, 0); // 12 bits of auxiliary data, padded
    for (const Bytes& u : units)
        payload.PutBytes(u);
    const Bytes packet = Rtp(0x80 | 97, 7, 0, payload.Bytes());
    Mpeg4GenericAssembler assembler(format);
    ExpectUnits(Assemble(assembler, {packet}), units);

    // Headers longer than the packet; units past its end.
    Mpeg4GenericAssembler bounded(GenericFormat("mode=AAC-hbr;config=1210"));
    const Bytes longHeaders = Rtp(0x80 | 97, 1, 0, {0xFF, 0xF0, 0x00, 0x10});
    EXPECT_FALSE(
        bounded.Push(ReadDatagram(longHeaders.data(), static_cast<int>(longHeaders.size()))));
    TestBits cut;
    cut.Put(16, 32).Put(13, 4).Put(3, 0).Put(13, 9).Put(3, 0).PutBytes(Bytes(8, 0x44));
    const Bytes shortUnits = Rtp(0x80 | 97, 2, 0, cut.Bytes());
    EXPECT_EQ(Assemble(bounded, {shortUnits}), std::vector<Bytes>{Bytes(4, 0x44)});
}

TEST(RtpAac, FormatParametersAsDescriptionsWriteThem) {
    const FormatParameters p(
        " Profile-Level-Id = 1 ;MODE=aac-hbr;; sizeLength=13 ;flag; config=12AbC0;");
    int number = 0;
    EXPECT_TRUE(p.Number("profile-level-id", &number));
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(p.Is("mode", "AAC-hbr"));
    EXPECT_TRUE(p.Number("SIZELENGTH", &number));
    EXPECT_EQ(number, 13);
    EXPECT_FALSE(p.Has("flag"));
    EXPECT_FALSE(p.Has("size"));
    std::uint8_t bytes[4] = {};
    EXPECT_EQ(p.HexBytes("config", bytes, 4), 3);
    EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{0x12, 0xAB, 0xC0}));
    EXPECT_EQ(p.HexBytes("config", bytes, 2), -1);
    const FormatParameters bad("config=123;n=12x;big=1234567890;twice=1;twice=2");
    EXPECT_EQ(bad.HexBytes("config", bytes, 4), -1);
    EXPECT_FALSE(bad.Number("n", &number));
    EXPECT_FALSE(bad.Number("big", &number));
    EXPECT_TRUE(bad.Number("twice", &number));
    EXPECT_EQ(number, 1);
    EXPECT_FALSE(FormatParameters(nullptr).Has("mode"));
}

TEST(RtpAac, FmtpOfEachShapeTakenOrRefusedByName) {
    // Widths the mode fixes may be left out; AAC-lbr has its own.
    Mpeg4GenericFormat f = GenericFormat("mode=AAC-hbr;config=1210");
    EXPECT_EQ(f.sizeLength, 13);
    EXPECT_EQ(f.indexDeltaLength, 3);
    f = GenericFormat("mode=AAC-lbr;config=1210;sizelength=6;indexlength=2;indexdeltalength=2");
    EXPECT_EQ(f.sizeLength, 6);
    // HE-AAC signalled ahead of its core: the core's rate and the output's.
    f = GenericFormat("mode=AAC-hbr;config=2B118800");
    EXPECT_STREQ(AacCodecName(f.audio), "HE-AAC");
    EXPECT_EQ(f.audio.coreRate, 24000u);
    EXPECT_EQ(f.audio.outputRate, 48000u);

    // Refused as each shape's fmtp reader says, by name.
    const struct {
        bool latm;
        const char* name;
        const char* fmtp;
        const char* refusal;
    } refused[] = {
        {false, "noMode", "config=1210;sizelength=13",
         "mpeg4-generic: mode AAC-hbr or AAC-lbr is needed"},
        {false, "celp", "mode=CELP-vbr;config=1210",
         "mpeg4-generic: mode AAC-hbr or AAC-lbr is needed"},
        {false, "video", "streamtype=4;mode=AAC-hbr;config=1210",
         "mpeg4-generic: not an audio stream (streamtype is not 5)"},
        {false, "hbrWidths", "mode=AAC-hbr;sizelength=6;config=1210",
         "mpeg4-generic: AAC-hbr's AU header lengths are 13, 3 and 3"},
        {false, "lbrWidths", "mode=AAC-lbr;sizelength=13;config=1210",
         "mpeg4-generic: AAC-lbr's AU header lengths are 6, 2 and 2"},
        {false, "badWidth", "mode=AAC-hbr;ctsdeltalength=x;config=1210",
         "mpeg4-generic: an AU header field's length is malformed"},
        {false, "interleaved", "mode=AAC-hbr;maxDisplacement=5;config=1210",
         "mpeg4-generic: interleaved access units"},
        {false, "noConfig", "mode=AAC-hbr",
         "mpeg4-generic: the config is no AudioSpecificConfig of AAC"},
        {false, "notHex", "mode=AAC-hbr;config=12g0",
         "mpeg4-generic: the config is no AudioSpecificConfig of AAC"},
        {false, "celpConfig", "mode=AAC-hbr;config=4210",
         "mpeg4-generic: the config is no AudioSpecificConfig of AAC"},
        {true, "noConfig", "cpresent=0", "MP4A-LATM: cpresent=0 needs a config"},
        {true, "badPresent", "cpresent=2", "MP4A-LATM: cpresent is neither 0 nor 1"},
        {true, "notHex", "cpresent=0;config=4000242",
         "MP4A-LATM: the config is no StreamMuxConfig"},
        {true, "short", "cpresent=0;config=4000", "MP4A-LATM: the config is no StreamMuxConfig"},
        // A StreamMuxConfig of one program in two layers.
        {true, "layers", "cpresent=0;config=400224203fc0", "LATM: several layers"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const char* refusal = nullptr;
        Mpeg4GenericFormat generic;
        Mp4aLatmFormat latm;
        EXPECT_FALSE(r.latm ? ReadMp4aLatmFormat(r.fmtp, &latm, &refusal)
                            : ReadMpeg4GenericFormat(r.fmtp, &generic, &refusal));
        EXPECT_STREQ(refusal, r.refusal);
    }
    Mp4aLatmFormat none;
    const char* refusal = nullptr;
    EXPECT_TRUE(ReadMp4aLatmFormat("", &none, &refusal));
    EXPECT_TRUE(none.muxConfigPresent);
}

} // namespace
