// AAC in the stream search, on ffmpeg's own streams: ADTS frames over plain UDP and in transport
// streams are found at a frame the next frame confirms, their config read from the header, their
// bytes handed on from that frame; a listener joining at any datagram finds a frame start.
#include "Datagrams.h"
#include "IntakeFeed.h"
#include "Joins.h"

#include "StreamIntake.h"
#include "TsDemux.h"
#include "support/AsDatagram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace netspout_test;

Bytes TuneAac() {
    return test::ReadFileBytes(test::FixturePath("ts/tune.aac"));
}
Bytes AacTs() {
    return test::ReadFileBytes(test::FixturePath("ts/aac.ts"));
}

struct AacCase {
    const char* name;
    std::vector<Bytes> (*datagrams)();
    StreamFraming framing;
};

std::vector<AacCase> AacCases() {
    return {
        {"AdtsIn1024ByteDatagrams", [] { return Cut(TuneAac(), 1024); }, StreamFraming::Raw},
        {"AdtsInOddDatagrams", [] { return Cut(TuneAac(), 333); }, StreamFraming::Raw},
        {"AdtsInTransportStream", [] { return Cut(AacTs(), 1316); },
         StreamFraming::TransportStream},
        {"AdtsInTransportStreamCutAnywhere", [] { return Cut(AacTs(), 1472); },
         StreamFraming::TransportStream},
        {"AdtsInTransportStreamInRtp", [] { return TsInRtp(AacTs(), 0x1234, 7); },
         StreamFraming::RtpTransportStream},
    };
}

class AacStreams : public ::testing::TestWithParam<AacCase> {};

// The stream is ffmpeg's 128 kbit/s AAC-LC at 44.1 kHz, stereo: the config made from its first
// header says so (two bytes, 0x12 0x10), and the bytes handed on are the file's from one of its
// frames to its end.
TEST_P(AacStreams, FoundAtAConfirmedFrameAndHandedOnWhole) {
    const AacCase& c = GetParam();
    const Bytes file = TuneAac();
    const std::set<size_t> starts = AdtsFrameStarts(file);
    ASSERT_GT(starts.size(), 150u);
    StreamIntake intake;
    ASSERT_TRUE(intake.IsReady());
    const Fed fed = Feed(intake, c.datagrams());
    ASSERT_TRUE(fed.detected);
    EXPECT_EQ(fed.framing, c.framing);
    ASSERT_TRUE(intake.IsAac());
    const AacStream& aac = intake.Aac();
    EXPECT_EQ(aac.carriage, AacCarriage::Adts);
    EXPECT_EQ(aac.config.objectType, 2);
    EXPECT_EQ(aac.config.coreRate, 44100u);
    EXPECT_EQ(aac.config.outputRate, 44100u);
    EXPECT_EQ(aac.config.outputChannels, 2);
    EXPECT_EQ(Bytes(aac.configBytes, aac.configBytes + aac.configLength), (Bytes{0x12, 0x10}));
    ASSERT_GT(fed.audio.size(), file.size() * 9 / 10);
    const size_t from = file.size() - fed.audio.size();
    EXPECT_EQ(starts.count(from), 1u) << from;
    EXPECT_TRUE(std::equal(fed.audio.begin(), fed.audio.end(), file.begin() + from));
    EXPECT_EQ(fed.refusal, "");
}

INSTANTIATE_TEST_SUITE_P(StreamIntake, AacStreams, ::testing::ValuesIn(AacCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// LOAS elements of a LATM stream one after another, as their sync and length chain them (the
// stream's bytes start with one).
std::vector<Bytes> LoasElements(const Bytes& es) {
    std::vector<Bytes> elements;
    for (size_t at = 0; at + 3 <= es.size() && es[at] == 0x56 && (es[at + 1] & 0xE0) == 0xE0;) {
        const size_t length = 3 + (((es[at + 1] & 0x1F) << 8) | es[at + 2]);
        if (at + length > es.size())
            break;
        elements.emplace_back(es.begin() + at, es.begin() + at + length);
        at += length;
    }
    return elements;
}

// ffmpeg's LATM in a transport stream (stream type 0x11, its config in band every 20 elements):
// found at an element that carries the config, and handed on as raw access units, one piece
// each, a unit for every element from there on.
TEST(AacStreams, LatmInATransportStreamAsRawAccessUnits) {
    const Bytes ts = test::ReadFileBytes(test::FixturePath("ts/latm.ts"));
    TsDemux demux;
    Bytes es;
    for (const Bytes& d : Cut(ts, 1316)) {
        demux.Push(d.data(), static_cast<int>(d.size()));
        es.insert(es.end(), demux.Output(), demux.Output() + demux.OutputLength());
    }
    ASSERT_EQ(demux.AudioKind(), TsAudioKind::Latm);
    const std::vector<Bytes> elements = LoasElements(es);
    ASSERT_GT(elements.size(), 150u);
    for (size_t size : {1316u, 1472u, 188u}) {
        SCOPED_TRACE(size);
        StreamIntake intake;
        std::vector<Bytes> units;
        bool detected = false;
        for (const Bytes& d : Cut(ts, size)) {
            const BYTE* bytes = nullptr;
            int length = 0;
            const bool pieces = detected ? intake.Payload(AsDatagram(d), &bytes, &length)
                                         : (detected = intake.Detect(AsDatagram(d)));
            if (!pieces)
                continue;
            for (int i = 0; i < intake.PieceCount(); ++i)
                units.emplace_back(intake.PieceData(i),
                                   intake.PieceData(i) + intake.PieceLength(i));
        }
        ASSERT_TRUE(detected);
        EXPECT_EQ(intake.Framing(), StreamFraming::TransportStream);
        ASSERT_TRUE(intake.IsAac());
        const AacStream& aac = intake.Aac();
        EXPECT_EQ(aac.carriage, AacCarriage::Raw);
        EXPECT_EQ(aac.config.objectType, 2);
        EXPECT_EQ(aac.config.outputRate, 44100u);
        EXPECT_EQ(aac.config.outputChannels, 2);
        EXPECT_EQ(Bytes(aac.configBytes, aac.configBytes + aac.configLength), (Bytes{0x12, 0x10}));
        // Detection waits at most for the next element with the config; the last element waits
        // for the sync after it.
        EXPECT_GE(units.size() + 21, elements.size());
        EXPECT_LT(units.size(), elements.size());
        // Each unit is its element's payload less the mux's own bytes: the sync, the length,
        // a config now and then and the unit's length.
        const size_t first = elements.size() - 1 - units.size();
        for (size_t u = 0; u < units.size(); ++u) {
            const Bytes& element = elements[first + u];
            ASSERT_GT(units[u].size(), 0u) << u;
            ASSERT_LT(units[u].size(), element.size()) << u;
            EXPECT_GE(units[u].size() + 20, element.size()) << u;
        }
    }
}

// A listener's first datagram anywhere in the stream's first second: detection at a frame start,
// as AAC, within a few datagrams.
TEST(AacJoins, EveryDatagramOfTheFirstSecondFindsAFrameStart) {
    const Bytes file = TuneAac();
    const std::set<size_t> starts = AdtsFrameStarts(file);
    // 128 kbit/s: the first second is 16000 bytes.
    const size_t second = 16000;
    for (size_t size : {188u, 300u, 1024u, 1316u, 1472u}) {
        const JoinResult r = JoinEverywhere(file, size, starts, true, second);
        EXPECT_GE(r.joins, static_cast<int>(second / size)) << size;
        EXPECT_EQ(r.wrong, 0) << size << ": " << r.firstProblem;
        EXPECT_EQ(r.undetected, 0) << size << ": " << r.firstProblem;
        EXPECT_LE(r.mostDatagrams, 3 + static_cast<int>(2048 / size)) << size;
    }
}

// A listener joining ffmpeg's transport streams of AAC at any datagram of their first second:
// ADTS is found at one of the file's frames, LATM at an element with its config (its units
// come then or with the next datagram, never a sync), each within a second and a half.
TEST(AacJoins, EveryDatagramOfATransportStreamsFirstSecond) {
    const Bytes file = TuneAac();
    const std::set<size_t> starts = AdtsFrameStarts(file);
    for (const char* name : {"ts/aac.ts", "ts/latm.ts"}) {
        const Bytes ts = test::ReadFileBytes(test::FixturePath(name));
        const bool latm = std::string(name) == "ts/latm.ts";
        for (size_t size : {1316u, 1472u}) {
            SCOPED_TRACE(std::string(name) + " in " + std::to_string(size));
            const std::vector<Bytes> datagrams = Cut(ts, size);
            // 128 kbit/s and the muxer's overhead: the first second is 12 to 14 datagrams.
            const size_t second = 20000 / size;
            StreamIntake intake;
            for (size_t first = 0; first < second; ++first) {
                intake.Reset();
                size_t at = first;
                while (at < datagrams.size() && at < first + 3 * second / 2 &&
                       !intake.Detect(AsDatagram(datagrams[at])))
                    ++at;
                ASSERT_LT(at, first + 3 * second / 2) << "joined at " << first;
                ASSERT_TRUE(intake.IsAac()) << first;
                // LOAS's framer believes an element once two syncs follow it: its units may
                // come with the next datagram.
                const BYTE* bytes = nullptr;
                int length = 0;
                for (size_t next = at + 1; intake.PieceCount() == 0 && next < at + 3; ++next)
                    intake.Payload(AsDatagram(datagrams[next]), &bytes, &length);
                ASSERT_GT(intake.PieceCount(), 0) << first;
                const Bytes piece(intake.PieceData(0), intake.PieceData(0) + intake.PieceLength(0));
                if (latm) {
                    EXPECT_EQ(intake.Aac().carriage, AacCarriage::Raw) << first;
                    EXPECT_FALSE(piece[0] == 0x56 && (piece[1] & 0xE0) == 0xE0) << first;
                    continue;
                }
                EXPECT_EQ(intake.Aac().carriage, AacCarriage::Adts) << first;
                bool atAFrame = false;
                for (size_t start : starts)
                    atAFrame =
                        atAFrame || (start + piece.size() <= file.size() &&
                                     std::equal(piece.begin(), piece.end(), file.begin() + start));
                EXPECT_TRUE(atAFrame) << "joined at " << first;
            }
        }
    }
}

// Headers that a decoder of AAC-LC has no use for are no stream: ADTS of the Main profile, and
// an LC header followed by one of another rate.
TEST(AacStreams, OtherProfilesAndMismatchedSuccessorsAreNoStream) {
    const Bytes file = TuneAac();
    // The profile is the top two bits of the third byte: 0 is Main.
    Bytes main = file;
    for (size_t at : AdtsFrameStarts(file))
        main[at + 2] = static_cast<uint8_t>(main[at + 2] & 0x3F);
    StreamIntake intake;
    EXPECT_FALSE(Feed(intake, Cut(main, 1024)).detected);
    // Every other frame of another rate index: no header is confirmed by its successor.
    Bytes mixed = file;
    bool odd = false;
    for (size_t at : AdtsFrameStarts(file)) {
        if (odd)
            mixed[at + 2] = static_cast<uint8_t>((mixed[at + 2] & 0xC3) | (3 << 2));
        odd = !odd;
    }
    intake.Reset();
    EXPECT_FALSE(Feed(intake, Cut(mixed, 1024)).detected);
}

} // namespace
