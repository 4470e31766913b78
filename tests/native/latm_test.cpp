// LOAS and LATM as ffmpeg writes them and as the mux's other shapes read: ffmpeg's LOAS of an
// ADTS stream gives back that stream's access units byte for byte, however the bytes come cut;
// a stream joined between two in-band configs waits for the next; version 1's values, several
// subframes, long units and other data; everything else refused by name; lengths that break the
// element are malformed; noise and other streams give no element.
#include "AdtsHeader.h"
#include "LatmElementReader.h"
#include "LatmMuxConfig.h"
#include "LoasFramer.h"
#include "support/AacFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The access units of an ADTS file: each frame without its header.
std::vector<Bytes> AdtsUnits(const Bytes& file) {
    std::vector<Bytes> units;
    std::size_t at = 0;
    while (at + AdtsHeaderSize <= file.size()) {
        AdtsHeaderFields h;
        if (!ReadAdtsHeader(file.data() + at, &h) || at + h.frameLength > file.size())
            break;
        units.emplace_back(file.begin() + at + h.headerLength, file.begin() + at + h.frameLength);
        at += h.frameLength;
    }
    EXPECT_EQ(at, file.size());
    return units;
}

// The units of each element, with the outcome of each element that gave none.
struct Read {
    std::vector<Bytes> units;
    std::vector<LatmElementReader::Outcome> others;
};

Read ReadElements(const std::vector<Bytes>& elements, LatmElementReader& reader,
                  bool muxConfigPresent = true) {
    Read read;
    for (const Bytes& e : elements) {
        const auto outcome = reader.Read(e.data(), static_cast<int>(e.size()), muxConfigPresent);
        if (outcome != LatmElementReader::Outcome::Units) {
            read.others.push_back(outcome);
            continue;
        }
        EXPECT_EQ(reader.Used(), static_cast<int>(e.size()));
        for (int i = 0; i < reader.UnitCount(); ++i)
            read.units.emplace_back(reader.UnitData(i), reader.UnitData(i) + reader.UnitLength(i));
    }
    return read;
}

TEST(Latm, FfmpegLoasGivesTheAdtsStreamsUnits) {
    const struct {
        const char* adts;
        const char* loas;
        std::uint32_t rate;
        int channels;
        Bytes config;
    } streams[] = {{"stereo44.adts", "stereo44.latm", 44100, 2, {0x12, 0x10}},
                   {"mono48.adts", "mono48.latm", 48000, 1, {0x11, 0x88}}};
    for (const auto& s : streams) {
        const std::vector<Bytes> units = AdtsUnits(ReadAacFixture(s.adts));
        const Bytes loas = ReadAacFixture(s.loas);
        ASSERT_GT(units.size(), 40u);
        for (const int piece : {184, 1316, 7, 20000}) {
            SCOPED_TRACE(testing::Message() << s.loas << " in pieces of " << piece);
            LoasFramer framer;
            const std::vector<Bytes> elements = FeedInPieces(loas, piece, framer);
            EXPECT_EQ(framer.Skipped(), 0);
            LatmElementReader reader;
            const Read read = ReadElements(elements, reader);
            EXPECT_TRUE(read.others.empty());
            // The last element waits for the sync that would confirm it.
            EXPECT_EQ(read.units, std::vector<Bytes>(units.begin(), units.end() - 1));
            ASSERT_NE(reader.Config(), nullptr);
            const LatmMuxConfig& c = *reader.Config();
            EXPECT_EQ(c.audioMuxVersion, 0);
            EXPECT_EQ(c.subFrames, 1);
            EXPECT_EQ(c.audio.outputRate, s.rate);
            EXPECT_EQ(c.audio.outputChannels, s.channels);
            EXPECT_EQ(Bytes(c.audio.bytes, c.audio.bytes + c.audio.byteLength), s.config);
            EXPECT_EQ(Bytes(c.config, c.config + c.configLength), s.config);
            // The config repeats in band; the same one is no change.
            EXPECT_EQ(reader.ConfigChanges(), 1);
        }
    }
}

TEST(Latm, LoasJoinedAtAnyByteFromTheNextWholeElement) {
    LoasFramer whole;
    const Bytes loas = ReadAacFixture("mono48.latm");
    const std::vector<Bytes> all = FeedInPieces(loas, 1316, whole);
    ASSERT_GT(all.size(), 30u);
    // The stream of the first 30 elements, each behind its sync header.
    Bytes stream;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < 30; ++i) {
        starts.push_back(stream.size());
        const std::size_t n = all[i].size();
        stream.insert(stream.end(), {0x56, static_cast<std::uint8_t>(0xE0 | (n >> 8)),
                                     static_cast<std::uint8_t>(n & 0xFF)});
        stream.insert(stream.end(), all[i].begin(), all[i].end());
    }
    std::size_t next = 0;
    for (std::size_t k = 0; k < starts[3]; ++k) {
        while (starts[next] < k)
            ++next;
        for (const int piece : {1472, 184}) {
            SCOPED_TRACE(testing::Message() << "joined at " << k << " in pieces of " << piece);
            LoasFramer framer;
            const std::vector<Bytes> out =
                FeedInPieces(Bytes(stream.begin() + k, stream.end()), piece, framer);
            ASSERT_EQ(out, std::vector<Bytes>(all.begin() + next, all.begin() + 29));
            ASSERT_EQ(framer.Skipped(), static_cast<long>(starts[next] - k));
        }
    }
}

TEST(Latm, JoinedBetweenConfigsWaitsForTheNext) {
    const std::vector<Bytes> units = AdtsUnits(ReadAacFixture("stereo44.adts"));
    const Bytes loas = ReadAacFixture("stereo44.latm");
    LoasFramer whole;
    const std::vector<Bytes> elements = FeedInPieces(loas, 1316, whole);
    // Which elements carry a config: their first bit (useSameStreamMux) is 0.
    std::vector<std::size_t> withConfig;
    for (std::size_t i = 0; i < elements.size(); ++i)
        if ((elements[i][0] & 0x80) == 0)
            withConfig.push_back(i);
    ASSERT_GE(withConfig.size(), 2u);
    ASSERT_EQ(withConfig[0], 0u);
    // Joined at the third element, in the bytes of the second.
    std::size_t from = 0;
    for (int i = 0; i < 2; ++i)
        from += LoasHeaderSize + elements[i].size();
    const Bytes joined(loas.begin() + from - 100, loas.end());
    LoasFramer framer;
    const std::vector<Bytes> found = FeedInPieces(joined, 1316, framer);
    ASSERT_EQ(found.size(), elements.size() - 2);
    EXPECT_EQ(framer.Skipped(), 100);
    LatmElementReader reader;
    const Read read = ReadElements(found, reader);
    const std::size_t waited = withConfig[1] - 2;
    EXPECT_EQ(read.others, std::vector<LatmElementReader::Outcome>(
                               waited, LatmElementReader::Outcome::NoConfig));
    EXPECT_EQ(read.units, std::vector<Bytes>(units.begin() + withConfig[1], units.end() - 1));
}

// A StreamMuxConfig of version 1 for AAC-LC 48 kHz stereo: values in LatmGetValue's shape
// (tara fullness, the config's length with fill bits behind the config, other data's length),
// subFrames units in each element, a CRC byte.
TestBits& Version1Config(TestBits& b, int subFrames, int otherDataBits) {
    b.Put(1, 1).Put(1, 0);       // audioMuxVersion 1, A 0
    b.Put(2, 1).Put(16, 0x1234); // taraBufferFullness in two bytes
    b.Put(1, 1).Put(6, subFrames - 1).Put(4, 0).Put(3, 0);
    b.Put(2, 0).Put(8, 16 + 5);     // ascLen: the config and five fill bits
    b.Put(16, 0x1190).Put(5, 0x15); // AAC-LC, 48 kHz, stereo
    b.Put(3, 0).Put(8, 0xFF);       // frameLengthType 0, fullness
    b.Put(1, 1).Put(2, 0).Put(8, otherDataBits);
    b.Put(1, 1).Put(8, 0xA5); // crcCheckSum
    return b;
}

Bytes Unit(int length, int seed) {
    Bytes unit(length);
    for (int i = 0; i < length; ++i)
        unit[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return unit;
}

void PutSubframe(TestBits& b, const Bytes& unit) {
    int length = static_cast<int>(unit.size());
    for (; length >= 255; length -= 255)
        b.Put(8, 255);
    b.Put(8, length);
    b.PutBytes(unit);
}

TEST(Latm, Version1SubframesLongUnitsAndOtherData) {
    // Lengths one and two escapes long, and 255 itself, whose length ends in a 0 byte.
    const std::vector<Bytes> first = {Unit(600, 1), Unit(255, 2)};
    const std::vector<Bytes> second = {Unit(3, 3), Unit(510, 4)};
    // Each subframe is its unit's length (bytes of 255 while they last) and the unit.
    TestBits element;
    element.Put(1, 0);
    Version1Config(element, 2, 11);
    for (const Bytes& u : first)
        PutSubframe(element, u);
    element.Put(11, 0x5A5);
    const Bytes one = element.Bytes();
    TestBits same;
    same.Put(1, 1);
    for (const Bytes& u : second)
        PutSubframe(same, u);
    same.Put(11, 0);
    const Bytes two = same.Bytes();
    LatmElementReader reader;
    const Read read = ReadElements({one, two}, reader);
    EXPECT_TRUE(read.others.empty());
    std::vector<Bytes> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(read.units, expected);
    ASSERT_NE(reader.Config(), nullptr);
    EXPECT_EQ(reader.Config()->audioMuxVersion, 1);
    EXPECT_EQ(reader.Config()->subFrames, 2);
    EXPECT_EQ(reader.Config()->otherDataBits, 11u);
    EXPECT_EQ(Bytes(reader.Config()->audio.bytes, reader.Config()->audio.bytes + 2),
              (Bytes{0x11, 0x90}));
    EXPECT_EQ(reader.Config()->audio.outputRate, 48000u);
    // Elements back to back: each one's length is where the next begins.
    Bytes both = one;
    both.insert(both.end(), two.begin(), two.end());
    ASSERT_EQ(reader.Read(both.data(), static_cast<int>(both.size()), true),
              LatmElementReader::Outcome::Units);
    EXPECT_EQ(reader.Used(), static_cast<int>(one.size()));
}

TEST(Latm, HeAacConfigsInsideTheMuxConfig) {
    // Version 0 gives no length for the AudioSpecificConfig: SBR and PS signalled behind the
    // core (the sync extension) are read up to where the mux config's own fields go on, and
    // signalled ahead of it (object type 29) as well.
    const struct {
        const char* name;
        Bytes asc;
        int ascBits;
        const char* codec;
        std::uint32_t outputRate;
        int outputChannels;
    } cases[] = {
        {"SyncExtension", {0x13, 0x90, 0x56, 0xE5, 0xA0}, 37, "HE-AAC", 44100, 2},
        {"SyncExtensionPs", {0x13, 0x08, 0x56, 0xE5, 0x9D, 0x48, 0x80}, 49, "HE-AAC v2", 48000, 2},
        {"Explicit29", {0xEB, 0x09, 0x88, 0x00}, 25, "HE-AAC v2", 48000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestBits element;
        element.Put(1, 0).Put(1, 0).Put(1, 1).Put(6, 0).Put(4, 0).Put(3, 0);
        TestBits asc;
        asc.PutBytes(c.asc);
        const Bytes ascBytes = asc.Bytes();
        for (int i = 0; i < c.ascBits; ++i)
            element.Put(1, (ascBytes[i / 8] >> (7 - i % 8)) & 1);
        element.Put(3, 0).Put(8, 0xFF).Put(1, 0).Put(1, 0);
        PutSubframe(element, Unit(77, 5));
        const Bytes bytes = element.Bytes();
        LatmElementReader reader;
        ASSERT_EQ(reader.Read(bytes.data(), static_cast<int>(bytes.size()), true),
                  LatmElementReader::Outcome::Units);
        ASSERT_EQ(reader.UnitCount(), 1);
        EXPECT_EQ(Bytes(reader.UnitData(0), reader.UnitData(0) + reader.UnitLength(0)),
                  Unit(77, 5));
        const AacAudioConfig& audio = reader.Config()->audio;
        EXPECT_STREQ(AacCodecName(audio), c.codec);
        EXPECT_EQ(audio.outputRate, c.outputRate);
        EXPECT_EQ(audio.outputChannels, c.outputChannels);
        EXPECT_EQ(audio.bits, c.ascBits);
        EXPECT_EQ(Bytes(audio.bytes, audio.bytes + audio.byteLength), c.asc);
    }
}

TEST(Latm, OtherShapesRefusedByName) {
    const auto config = [](std::uint32_t programs, std::uint32_t layers, std::uint32_t same,
                           std::uint32_t lengthType, std::uint32_t versionA, std::uint32_t asc) {
        TestBits b;
        b.Put(1, 0).Put(1, versionA ? 1 : 0);
        if (versionA)
            b.Put(1, 1);
        b.Put(1, same).Put(6, 0).Put(4, programs).Put(3, layers);
        b.Put(16, asc).Put(3, lengthType).Put(8, 0xFF).Put(1, 0).Put(1, 0).Put(8, 4);
        b.PutBytes(Unit(4, 0));
        return b.Bytes();
    };
    const struct {
        const char* name;
        Bytes element;
        const char* refusal;
    } cases[] = {
        {"programs", config(1, 0, 1, 0, 0, 0x1210), "LATM: several programs"},
        {"layers", config(0, 2, 1, 0, 0, 0x1210), "LATM: several layers"},
        {"framedApart", config(0, 0, 0, 0, 0, 0x1210), "LATM: streams not framed at the same time"},
        {"fixedLength", config(0, 0, 1, 1, 0, 0x1210), "LATM: a frame length type other than 0"},
        {"celp", config(0, 0, 1, 4, 0, 0x1210), "LATM: a frame length type other than 0"},
        {"versionA", config(0, 0, 1, 0, 1, 0x1210), "LATM: mux version A 1"},
        // A config of object type 8 (CELP).
        {"notAac", config(0, 0, 1, 0, 0, 0x4210), "LATM: the AudioSpecificConfig is not of AAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LatmElementReader reader;
        ASSERT_EQ(reader.Read(c.element.data(), static_cast<int>(c.element.size()), true),
                  LatmElementReader::Outcome::Refused);
        EXPECT_STREQ(reader.Refusal(), c.refusal);
        EXPECT_EQ(reader.Config(), nullptr);
        // Elements that go on with the refused config are refused as well.
        const Bytes same = {0x80 | 0x02, 0, 0, 0};
        EXPECT_EQ(reader.Read(same.data(), 4, true), LatmElementReader::Outcome::Refused);
        // The config as an SDP gives it, alone.
        const char* refusal = nullptr;
        LatmMuxConfig read;
        BitReader bits(c.element.data(), static_cast<int>(c.element.size()));
        ASSERT_TRUE(bits.Skip(1));
        EXPECT_FALSE(ReadLatmMuxConfig(bits, &read, &refusal));
        EXPECT_STREQ(refusal, c.refusal);
    }
}

TEST(Latm, LengthsBeyondTheElementAreMalformed) {
    const std::vector<Bytes> elements = [] {
        LoasFramer framer;
        return FeedInPieces(ReadAacFixture("stereo44.latm"), 1316, framer);
    }();
    ASSERT_GT(elements.size(), 2u);
    // Every cut of an element with its config, and of one without, is short of its lengths.
    for (std::size_t e : {0u, 1u}) {
        LatmElementReader reader;
        ASSERT_EQ(reader.Read(elements[0].data(), static_cast<int>(elements[0].size()), true),
                  LatmElementReader::Outcome::Units);
        for (std::size_t n = 0; n < elements[e].size(); ++n) {
            SCOPED_TRACE(testing::Message() << e << " cut at " << n);
            const Bytes cut(elements[e].begin(), elements[e].begin() + n);
            EXPECT_EQ(reader.Read(cut.data(), static_cast<int>(n), true),
                      LatmElementReader::Outcome::Malformed);
        }
    }
    // A config in band is taken only with an element that reads whole: the bytes of a broken
    // element that read as another config change nothing.
    TestBits other;
    other.Put(1, 0).Put(1, 0).Put(1, 1).Put(6, 0).Put(4, 0).Put(3, 0);
    other.Put(16, 0x1188).Put(3, 0).Put(8, 0xFF).Put(1, 0).Put(1, 0); // 48 kHz mono
    other.Put(8, 200).PutBytes(Unit(20, 9));                          // 20 of 200 bytes
    const Bytes broken = other.Bytes();
    LatmElementReader reader;
    ASSERT_EQ(reader.Read(elements[0].data(), static_cast<int>(elements[0].size()), true),
              LatmElementReader::Outcome::Units);
    EXPECT_EQ(reader.Read(broken.data(), static_cast<int>(broken.size()), true),
              LatmElementReader::Outcome::Malformed);
    ASSERT_EQ(reader.Read(elements[1].data(), static_cast<int>(elements[1].size()), true),
              LatmElementReader::Outcome::Units);
    EXPECT_EQ(reader.Config()->audio.outputRate, 44100u);
    EXPECT_EQ(reader.ConfigChanges(), 1);

    // A LatmGetValue's bytes cut short.
    const Bytes value = {0xC0, 0x12};
    BitReader bits(value.data(), 2);
    std::uint32_t v = 7;
    EXPECT_FALSE(ReadLatmValue(bits, &v));
    EXPECT_EQ(v, 7u);
}

TEST(Latm, LoasSyncsBelievedOnlyInARow) {
    const Bytes loas = ReadAacFixture("stereo44.latm");
    LoasFramer whole;
    const std::vector<Bytes> elements = FeedInPieces(loas, 1316, whole);
    ASSERT_GT(elements.size(), 30u);
    const auto framed = [&](std::size_t i) {
        Bytes f = {0x56, static_cast<std::uint8_t>(0xE0 | (elements[i].size() >> 8)),
                   static_cast<std::uint8_t>(elements[i].size() & 0xFF)};
        f.insert(f.end(), elements[i].begin(), elements[i].end());
        return f;
    };
    // Junk with a sync whose length points at another sync, then element 3 cut short by a
    // lost datagram, then elements 4 on: the cut one and the junk are passed over.
    Bytes stream = {0x56, 0xE0, 0x02, 0x00, 0x00, 0x56, 0xE0, 0x40, 0x11};
    for (std::size_t i = 0; i < 3; ++i) {
        const Bytes f = framed(i);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    const Bytes cut = framed(3);
    stream.insert(stream.end(), cut.begin(), cut.begin() + cut.size() / 2);
    for (std::size_t i = 4; i < 12; ++i) {
        const Bytes f = framed(i);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    LoasFramer framer;
    const std::vector<Bytes> found = FeedInPieces(stream, 188, framer);
    std::vector<Bytes> expected(elements.begin(), elements.begin() + 3);
    expected.insert(expected.end(), elements.begin() + 4, elements.begin() + 11);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(framer.Skipped(), static_cast<long>(9 + cut.size() / 2));

    // Noise, ADTS and MPEG audio give no element.
    std::mt19937 random(6416);
    Bytes noise(1 << 20);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    for (const Bytes& other :
         {noise, ReadAacFixture("stereo44.adts"), ReadAacFixture("stereo44.mp2")}) {
        LoasFramer framer;
        EXPECT_TRUE(FeedInPieces(other, 1316, framer).empty());
    }
}

} // namespace
