// The transport stream demultiplexer on streams built by the tests' muxer: which program it
// chooses and why it refuses, the sections it reads across packets and with bad CRCs, the
// elementary stream it hands on whatever the datagrams' cuts, adaptation fields and PES shapes,
// and what it does with lost, repeated and damaged packets.
#include "TsDemux.h"
#include "support/AsDatagram.h"
#include "support/TsTestMuxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const Bytes Ac3Descriptor = Descriptor(0x6A, {0x00});

// Everything the demultiplexer handed on for stream cut into datagrams of the given sizes.
Bytes Demux(TsDemux& demux, const Bytes& stream, const std::vector<int>& sizes = {1316}) {
    Bytes out;
    CutInto(stream, sizes, [&](const std::uint8_t* data, int n) {
        demux.Push(data, n);
        out.insert(out.end(), demux.Output(), demux.Output() + demux.OutputLength());
    });
    return out;
}

// The tables of a stream and one PES behind them on each audio PID.
Bytes Tables(const std::vector<PatEntry>& pat, const std::vector<Bytes>& pmts,
             const Bytes& sdt = {}) {
    TsMuxer mux;
    if (!sdt.empty())
        mux.Sections(0x11, sdt);
    mux.Sections(0x00, PatSection(pat));
    for (std::size_t i = 0; i < pmts.size(); ++i)
        mux.Sections(pat[i].pmtPid, pmts[i]);
    for (int pid : {0x101, 0x201, 0x301})
        mux.Pes(pid, Pattern(400, pid));
    mux.Null();
    return mux.Stream();
}

struct ChoiceCase {
    const char* name;
    int wanted;
    Bytes stream;
    TsState state;
    int program;
    int audioPid;
    int streamType;
    std::string reason = "";
    std::string serviceName = "";
};

std::vector<ChoiceCase> ChoiceCases() {
    const Bytes mp3 = PmtSection(1, {{0x1B, 0x100 + 0x20, {}}, {0x03, 0x101, {}}});
    const Bytes mp2 = PmtSection(1, {{0x04, 0x101, {}}});
    const Bytes aac2 = PmtSection(2, {{0x0F, 0x201, {}}});
    const Bytes mp3Two = PmtSection(2, {{0x03, 0x201, {}}});
    const Bytes aac1 = PmtSection(1, {{0x0F, 0x101, {}}});
    const Bytes ac3One = PmtSection(1, {{0x81, 0x101, {}}});
    const Bytes ac3Two = PmtSection(2, {{0x06, 0x201, Ac3Descriptor}});
    const std::vector<PatEntry> two = {{1, 0x100}, {2, 0x200}};
    return {
        {"OneProgramOfMpeg1Audio", 0, Tables({{1, 0x100}}, {mp3}), TsState::Playing, 1, 0x101, 3},
        {"Mpeg2Audio", 0, Tables({{1, 0x100}}, {mp2}), TsState::Playing, 1, 0x101, 4},
        {"TheFirstProgramWithAudioPlayed", 0, Tables(two, {ac3One, mp3Two}), TsState::Playing, 2,
         0x201, 3},
        {"TheFirstProgramWithAacBeforeOneWithMpegAudio", 0, Tables(two, {aac1, mp3Two}),
         TsState::Playing, 1, 0x101, 0x0F},
        {"MpegAudioBeforeAacInOneProgram", 0,
         Tables({{1, 0x100}}, {PmtSection(1, {{0x0F, 0x301, {}}, {0x03, 0x101, {}}})}),
         TsState::Playing, 1, 0x101, 3},
        {"ProgramAskedFor", 2, Tables(two, {mp2, mp3Two}), TsState::Playing, 2, 0x201, 3},
        {"FirstProgramAskedFor", 1, Tables(two, {mp2, mp3Two}), TsState::Playing, 1, 0x101, 4},
        {"ProgramAskedForIsMissing", 9, Tables(two, {mp2, mp3Two}), TsState::Refused, 0, -1, 0,
         "transport stream: no program 9"},
        {"ProgramAskedForHasAac", 2, Tables(two, {mp2, aac2}), TsState::Playing, 2, 0x201, 0x0F},
        {"ProgramAskedForHasOnlyAc3", 2, Tables(two, {mp2, ac3Two}), TsState::Refused, 0, -1, 0,
         "transport stream: program 2: no MPEG audio (AC-3)"},
        {"AdtsAac", 0, Tables({{1, 0x100}}, {aac1}), TsState::Playing, 1, 0x101, 0x0F},
        {"LatmAac", 0, Tables({{1, 0x100}}, {PmtSection(1, {{0x11, 0x101, {}}})}), TsState::Playing,
         1, 0x101, 0x11},
        {"AacByItsDescriptor", 0,
         Tables({{1, 0x100}}, {PmtSection(1, {{0x06, 0x101, Descriptor(0x7C, {0x58, 0x00})}})}),
         TsState::Playing, 1, 0x101, 0x06},
        {"Mpeg4AudioWithoutSyncLayer", 0,
         Tables({{1, 0x100}}, {PmtSection(1, {{0x1C, 0x101, {}}})}), TsState::Refused, 0, -1, 0,
         "transport stream: no MPEG audio (MPEG-4 audio)"},
        {"AtscAc3", 0, Tables({{1, 0x100}}, {PmtSection(1, {{0x81, 0x101, {}}})}), TsState::Refused,
         0, -1, 0, "transport stream: no MPEG audio (AC-3)"},
        {"DvbAc3", 0, Tables({{2, 0x200}}, {ac3Two}), TsState::Refused, 0, -1, 0,
         "transport stream: no MPEG audio (AC-3)"},
        {"DvbEnhancedAc3", 0,
         Tables({{1, 0x100}}, {PmtSection(1, {{0x06, 0x101, Descriptor(0x7A, {0x00})}})}),
         TsState::Refused, 0, -1, 0, "transport stream: no MPEG audio (E-AC-3)"},
        {"OpusByRegistration", 0,
         Tables({{1, 0x100}}, {PmtSection(1, {{0x06, 0x101, Registration("Opus")}})}),
         TsState::Refused, 0, -1, 0, "transport stream: no MPEG audio (Opus)"},
        {"EachCodecNamedOnce", 0,
         Tables({{1, 0x100}, {2, 0x200}},
                {PmtSection(1, {{0x87, 0x101, {}}, {0x87, 0x102, {}}}), ac3Two}),
         TsState::Refused, 0, -1, 0, "transport stream: no MPEG audio (E-AC-3, AC-3)"},
        {"VideoOnly", 0, Tables({{1, 0x100}}, {PmtSection(1, {{0x1B, 0x101, {}}})}),
         TsState::Refused, 0, -1, 0, "transport stream: no audio"},
        {"PrivateDataWithoutAudioDescriptor", 0,
         Tables({{1, 0x100}}, {PmtSection(1, {{0x06, 0x101, Descriptor(0x56, {1, 2, 3, 4, 5})}})}),
         TsState::Refused, 0, -1, 0, "transport stream: no audio"},
        {"NoPrograms", 0, Tables({}, {}), TsState::Refused, 0, -1, 0,
         "transport stream: no programs"},
        {"ServiceName", 0, Tables({{1, 0x100}}, {mp3}, SdtSection({{1, Text("Radio Lumen")}})),
         TsState::Playing, 1, 0x101, 3, "", "Radio Lumen"},
        {"ServiceNameOfTheChosenProgram", 0,
         Tables(two, {ac3One, mp3Two}, SdtSection({{1, Text("Talk")}, {2, Text("Music")}})),
         TsState::Playing, 2, 0x201, 3, "", "Music"},
        {"Latin1ServiceName", 0,
         Tables({{1, 0x100}}, {mp3},
                SdtSection({{1, {0x10, 0x00, 0x01, 'C', 'a', 'f', 0xE9, 0x86, '!', 0x87}}})),
         TsState::Playing, 1, 0x101, 3, "", "Caf\xC3\xA9!"},
        {"Utf8ServiceName", 0,
         Tables({{1, 0x100}}, {mp3}, SdtSection({{1, {0x15, 0xC3, 0xA9, 't', 0xC3, 'x'}}})),
         TsState::Playing, 1, 0x101, 3, "", "\xC3\xA9t?x"},
        {"NoServiceNameWithoutSdt", 0, Tables({{1, 0x100}}, {mp3}), TsState::Playing, 1, 0x101, 3,
         "", ""},
    };
}

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, ChoosesTheProgramOrSaysWhy) {
    const ChoiceCase& c = GetParam();
    TsDemux demux(c.wanted);
    ASSERT_TRUE(demux.IsReady());
    const Bytes out = Demux(demux, c.stream);
    EXPECT_TRUE(demux.IsTransportStream());
    ASSERT_EQ(demux.State(), c.state) << demux.Reason();
    EXPECT_EQ(demux.Reason(), c.reason);
    EXPECT_EQ(demux.ProgramNumber(), c.program);
    EXPECT_EQ(demux.AudioPid(), c.audioPid);
    EXPECT_EQ(demux.AudioStreamType(), c.streamType);
    EXPECT_EQ(demux.AudioKind(), c.state != TsState::Playing ? TsAudioKind::None
                                 : c.streamType == 0x11      ? TsAudioKind::Latm
                                 : c.streamType >= 0x06      ? TsAudioKind::Aac
                                                             : TsAudioKind::Mpeg);
    EXPECT_EQ(demux.ServiceName(), c.serviceName);
    // The chosen PID's PES, and nothing of the others.
    EXPECT_EQ(out, c.state == TsState::Playing ? Pattern(400, c.audioPid) : Bytes());
}

INSTANTIATE_TEST_SUITE_P(Ts, Choice, ::testing::ValuesIn(ChoiceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A PMT that does not come delays the choice for a few PATs, then the PMTs that came decide.
TEST(Choice, WaitsForAnEarlierProgramsMapForAFewPats) {
    for (const bool laterHasMpeg : {true, false}) {
        SCOPED_TRACE(laterHasMpeg);
        TsDemux demux;
        TsMuxer mux;
        for (int i = 0; i < TsPacketSync::ConfirmPackets; ++i)
            mux.Null();
        const Bytes pat = PatSection({{1, 0x100}, {2, 0x200}});
        mux.Sections(0x00, pat);
        mux.Sections(0x200, PmtSection(2, {{laterHasMpeg ? 0x03 : 0x81, 0x201, {}}}));
        mux.Null();
        for (int i = 0; i < TsDemux::PatPatience; ++i) {
            mux.Sections(0x00, pat);
            mux.Null();
        }
        // All but the last PAT (and the packet that confirms it) leave the choice open.
        const Bytes& all = mux.Stream();
        Demux(demux, Bytes(all.begin(), all.end() - 2 * 188));
        EXPECT_EQ(demux.State(), TsState::Searching);
        Demux(demux, Bytes(all.end() - 2 * 188, all.end()));
        EXPECT_EQ(demux.State(), laterHasMpeg ? TsState::Playing : TsState::Refused);
        EXPECT_EQ(demux.ProgramNumber(), laterHasMpeg ? 2 : 0);
        EXPECT_STREQ(demux.Reason(), laterHasMpeg ? "" : "transport stream: no MPEG audio (AC-3)");
    }
}

TEST(Choice, NoProgramMapAtAll) {
    TsDemux demux;
    TsMuxer mux;
    for (int i = 0; i <= TsDemux::PatPatience; ++i)
        mux.Sections(0x00, PatSection({{1, 0x100}}));
    mux.Null();
    Demux(demux, mux.Stream());
    EXPECT_EQ(demux.State(), TsState::Refused);
    EXPECT_STREQ(demux.Reason(), "transport stream: no program map came");
}

// How the sections reach the reader: split, shared, stuffed, damaged, lost or not yet valid.
struct SectionCase {
    const char* name;
    std::function<void(TsMuxer&)> build;
    TsState state;
    long crcErrors;
};

std::vector<SectionCase> SectionCases() {
    const Bytes pat = PatSection({{1, 0x100}});
    // A PMT of about 500 bytes: three packets.
    std::vector<EsEntry> many;
    for (int i = 0; i < 20; ++i)
        many.push_back({0x06, 0x300 + i, Descriptor(0x0A, Pattern(15, i))});
    many.push_back({0x03, 0x101, {}});
    const Bytes longPmt = PmtSection(1, many);
    const Bytes pmt = PmtSection(1, {{0x03, 0x101, {}}});
    Bytes badPmt = pmt;
    badPmt[10] ^= 0x01;
    return {
        {"PmtAcrossThreePackets",
         [=](TsMuxer& m) {
             m.Sections(0x00, pat);
             m.Sections(0x100, longPmt);
         },
         TsState::Playing, 0},
        {"PatAndPmtInPiecesOfTenBytes",
         [=](TsMuxer& m) {
             m.Sections(0x00, pat, 10);
             m.Sections(0x100, pmt, 10);
         },
         TsState::Playing, 0},
        {"PatAndPmtOnOnePidBackToBack",
         [=](TsMuxer& m) {
             Bytes both = pat;
             both.insert(both.end(), pmt.begin(), pmt.end());
             m.Sections(0x00, pat);
             m.Sections(0x100, both);
         },
         TsState::Playing, 0},
        {"SectionStartsAfterTheTailOfTheOneBefore",
         [=](TsMuxer& m) {
             m.Sections(0x00, pat);
             // The first packet ends 100 bytes into the PMT, which the second finishes
             // before the pointer field's end; another program's PMT starts there.
             const Bytes other = PmtSection(1, {{0x03, 0x101, Descriptor(0x0A, Pattern(150, 7))}});
             const Bytes pmt = PmtSection(7, {{0x1B, 0x700, {}}});
             const Bytes split(other.begin(), other.begin() + 100);
             Bytes start = {0x00};
             start.insert(start.end(), split.begin(), split.end());
             m.Packet(0x100, true, start);
             Bytes rest = {static_cast<std::uint8_t>(other.size() - 100)};
             rest.insert(rest.end(), other.begin() + 100, other.end());
             rest.insert(rest.end(), pmt.begin(), pmt.end());
             rest.resize(184, 0xFF);
             m.Packet(0x100, true, rest);
         },
         TsState::Playing, 0},
        {"CrcErrorThenAGoodCopy",
         [=](TsMuxer& m) {
             m.Sections(0x00, pat);
             m.Sections(0x100, badPmt);
             m.Sections(0x100, pmt);
         },
         TsState::Playing, 1},
        {"CrcErrorOnly",
         [=](TsMuxer& m) {
             m.Sections(0x00, pat);
             m.Sections(0x100, badPmt);
         },
         TsState::Searching, 1},
        {"BadPatCrc",
         [=](TsMuxer& m) {
             Bytes bad = pat;
             bad.back() ^= 0x80;
             m.Sections(0x00, bad);
             m.Sections(0x100, pmt);
         },
         TsState::Searching, 1},
        {"PacketOfAPmtLost",
         [=](TsMuxer& m) {
             m.Sections(0x00, pat);
             // The first packet of the long PMT, then its second is lost.
             TsMuxer scratch;
             scratch.Sections(0x100, longPmt);
             const Bytes& s = scratch.Stream();
             m.Packet(0x100, true, Bytes(s.begin() + 4, s.begin() + 188));
             m.Lose(0x100);
             m.Packet(0x100, false, Bytes(s.begin() + 2 * 188 + 4, s.begin() + 3 * 188));
         },
         TsState::Searching, 0},
        {"PmtNotYetCurrent",
         [=](TsMuxer& m) {
             m.Sections(0x00, pat);
             m.Sections(0x100, PmtSection(1, {{0x03, 0x101, {}}}, 1, false));
         },
         TsState::Searching, 0},
        {"PmtOfAnotherProgramOnThePid",
         [=](TsMuxer& m) {
             m.Sections(0x00, pat);
             m.Sections(0x100, PmtSection(5, {{0x03, 0x101, {}}}));
         },
         TsState::Searching, 0},
        {"PatInTwoSections",
         [=](TsMuxer& m) {
             Bytes both = PatSection({{1, 0x100}}, 0, 0, 1);
             const Bytes second = PatSection({{2, 0x200}}, 0, 1, 1);
             both.insert(both.end(), second.begin(), second.end());
             m.Sections(0x00, both);
             m.Sections(0x100, PmtSection(1, {{0x0F, 0x101, {}}}));
             m.Sections(0x200, PmtSection(2, {{0x03, 0x201, {}}}));
         },
         TsState::Playing, 0},
        {"AdaptationFieldsBeforeTheSections",
         [=](TsMuxer& m) {
             TsMuxer::PacketOptions options;
             options.adaptationLength = 100;
             Bytes payload = {0x00};
             payload.insert(payload.end(), pat.begin(), pat.end());
             m.Packet(0x00, true, payload, options);
             payload = {0x00};
             payload.insert(payload.end(), pmt.begin(), pmt.end());
             options.adaptationLength = 182 - static_cast<int>(payload.size()) + 1;
             m.Packet(0x100, true, payload, options);
         },
         TsState::Playing, 0},
    };
}

class Sections : public ::testing::TestWithParam<SectionCase> {};

TEST_P(Sections, ReadOnlyWholeSectionsWithTheirCrc) {
    const SectionCase& c = GetParam();
    TsMuxer mux;
    // Enough packets ahead for the alignment to lock before the tables come.
    for (int i = 0; i < TsPacketSync::ConfirmPackets; ++i)
        mux.Null();
    c.build(mux);
    mux.Null();
    TsDemux demux;
    Demux(demux, mux.Stream(), {188});
    EXPECT_EQ(demux.State(), c.state) << demux.Reason();
    EXPECT_EQ(demux.CrcErrors(), c.crcErrors);
}

INSTANTIATE_TEST_SUITE_P(Ts, Sections, ::testing::ValuesIn(SectionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The elementary stream comes out whole and in order however the datagrams cut the packets.
TEST(Datagrams, CutAnywhere) {
    const Bytes es = Pattern(20000, 1);
    const Bytes stream = SimpleStream(es, 2000, "Cut");
    const std::vector<std::vector<int>> cuts = {
        {1316},    {1472}, {1328}, {188}, {1}, {7}, {100}, {1000, 333, 5, 1880}, {MaxDatagramSize},
        {189, 187}};
    for (const auto& sizes : cuts) {
        SCOPED_TRACE(testing::Message() << "first size " << sizes[0]);
        TsDemux demux;
        EXPECT_EQ(Demux(demux, stream, sizes), es);
        EXPECT_EQ(demux.LostPackets(), 0);
        EXPECT_EQ(demux.SyncLosses(), 0);
        EXPECT_STREQ(demux.ServiceName(), "Cut");
    }
}

// Whether out is expected with one stretch cut out of it (or none).
bool IsWithOneHole(const Bytes& out, const Bytes& expected) {
    if (out.size() > expected.size())
        return false;
    std::size_t head = 0;
    while (head < out.size() && out[head] == expected[head])
        ++head;
    std::size_t tail = 0;
    while (tail < out.size() - head &&
           out[out.size() - 1 - tail] == expected[expected.size() - 1 - tail])
        ++tail;
    return head + tail == out.size();
}

// Junk before the first packet and between packets is passed over: the alignment is found
// again and confirmed before any packet is taken; sync bytes in the junk, fewer in a row than
// the lock needs, are not taken for packets.
TEST(Datagrams, ResyncsAfterJunk) {
    const Bytes es = Pattern(6000, 2);
    const Bytes stream = SimpleStream(es, 1000);
    Bytes lead = Pattern(2 * 188 + 100, 3);
    for (std::size_t i = 0; i < lead.size(); ++i)
        lead[i] = i % 188 == 0 ? 0x47 : lead[i] == 0x47 ? 0 : lead[i];
    Bytes junk = Pattern(1000, 4);
    for (std::uint8_t& b : junk)
        b = b == 0x47 ? 0 : b;
    struct Case {
        const char* name;
        std::size_t at; // where the junk goes into the stream
    };
    for (const Case& c : {Case{"BetweenPackets", 188 * 12}, Case{"InsideAPacket", 188 * 12 + 50}}) {
        SCOPED_TRACE(c.name);
        Bytes bytes = lead;
        bytes.insert(bytes.end(), stream.begin(), stream.begin() + c.at);
        bytes.insert(bytes.end(), junk.begin(), junk.end());
        bytes.insert(bytes.end(), stream.begin() + c.at, stream.end());
        TsDemux demux;
        const Bytes out = Demux(demux, bytes, {1316});
        EXPECT_EQ(demux.State(), TsState::Playing);
        EXPECT_EQ(demux.SyncLosses(), 1);
        // The packet that the junk cuts, or the one before junk that it leaves unconfirmed.
        EXPECT_TRUE(IsWithOneHole(out, es));
        EXPECT_EQ(es.size() - out.size(), 184u);
        EXPECT_EQ(demux.LostPackets(), 1);
    }
}

// A datagram lost from a stream cut anywhere leaves a hole in the output and never a packet
// spliced from the pieces either side of it.
TEST(Datagrams, LostDatagramLeavesOnlyAHole) {
    const Bytes es = Pattern(30000, 5);
    const Bytes stream = SimpleStream(es, 3000);
    for (const int lost : {3, 4, 7}) {
        SCOPED_TRACE(lost);
        TsDemux demux;
        Bytes out;
        int index = 0;
        CutInto(stream, {1472}, [&](const std::uint8_t* data, int n) {
            if (index++ == lost)
                return;
            demux.Push(data, n);
            out.insert(out.end(), demux.Output(), demux.Output() + demux.OutputLength());
        });
        EXPECT_TRUE(IsWithOneHole(out, es));
        EXPECT_GT(es.size() - out.size(), 1000u);
        // At most the datagram, the packets cut by it, and the rest of a PES whose start it held.
        EXPECT_LT(es.size() - out.size(), 1472u + 2 * 188 + 3000);
        EXPECT_GT(demux.LostPackets(), 0);
    }
}

// Frames of a Layer III stream at 128 kbit/s, 44.1 kHz (417 bytes each), each of its own bytes.
Bytes Frames(int count) {
    Bytes es;
    for (int i = 0; i < count; ++i) {
        const Bytes body = Pattern(417 - 4, i);
        es.insert(es.end(), {0xFF, 0xFB, 0x90, 0x44});
        es.insert(es.end(), body.begin(), body.end());
    }
    return es;
}

// How many of es's frames out holds whole, in order.
int WholeFrames(const Bytes& out, const Bytes& es) {
    int whole = 0;
    auto from = out.begin();
    for (std::size_t at = 0; at < es.size(); at += 417) {
        const auto frame = es.begin() + at;
        const auto found = std::search(from, out.end(), frame, frame + 417);
        if (found != out.end()) {
            ++whole;
            from = found + 417;
        }
    }
    return whole;
}

// The datagrams of stream cut into size bytes, in the order given by order (indexes into
// them; those missing are lost), through a demux.
Bytes DemuxInOrder(const Bytes& stream, int size, const std::vector<int>& order) {
    std::vector<Bytes> datagrams;
    CutInto(stream, {size},
            [&](const std::uint8_t* data, int n) { datagrams.emplace_back(data, data + n); });
    TsDemux demux;
    Bytes out;
    for (const int i : order) {
        if (i >= static_cast<int>(datagrams.size()))
            continue;
        demux.Push(datagrams[i].data(), static_cast<int>(datagrams[i].size()));
        out.insert(out.end(), demux.Output(), demux.Output() + demux.OutputLength());
    }
    return out;
}

// A lost datagram costs the frames it carried part of and the frame after them, whatever the
// PES packets' size (one frame each, as VLC sends, or several, as ffmpeg does): after the
// gap the stream goes on from the next packet, not from the next PES start.
TEST(Datagrams, LostDatagramCostsItsFramesAndTheNext) {
    const Bytes es = Frames(120);
    for (const int pesSize : {417, 3000}) {
        const Bytes stream = SimpleStream(es, pesSize);
        for (const int size : {1316, 1472}) {
            const int count = static_cast<int>((stream.size() + size - 1) / size);
            // A datagram carries part of at most size / 417 + 2 frames.
            const int carried = size / 417 + 2;
            for (int lost = 3; lost < count - 2; lost += 5) {
                SCOPED_TRACE(testing::Message() << pesSize << "-byte PES, " << size
                                                << "-byte datagrams, datagram " << lost);
                std::vector<int> order;
                for (int i = 0; i < count; ++i)
                    if (i != lost)
                        order.push_back(i);
                const Bytes out = DemuxInOrder(stream, size, order);
                EXPECT_GE(WholeFrames(out, es), 120 - carried - 1);
            }
        }
    }
}

// Datagrams that overtake each other (bare transport packets carry no sequence number) break
// the stream only where they came out of order, and it plays on to its end: the late packets
// are dropped where the counter tells them from a gap, and a jump never waits for the next
// PES start.
TEST(Datagrams, OvertakenDatagramsCostOnlyTheirFrames) {
    const Bytes es = Frames(300);
    for (const int pesSize : {417, 3000}) {
        const Bytes stream = SimpleStream(es, pesSize);
        const int count = static_cast<int>((stream.size() + 1315) / 1316);
        // Every tenth datagram overtaken by the next one or the next two.
        for (const int ahead : {1, 2}) {
            // Each time, at most the frames of as many datagrams as overtook, and the next.
            const int cost = ahead * 1316 / 417 + 3;
            SCOPED_TRACE(testing::Message() << pesSize << "-byte PES, overtaken by " << ahead);
            std::vector<int> order;
            int overtaken = 0;
            for (int i = 0; i < count; ++i) {
                if (i % 10 == 5 && i + ahead < count) {
                    for (int k = 1; k <= ahead; ++k)
                        order.push_back(i + k);
                    order.push_back(i);
                    i += ahead;
                    ++overtaken;
                    continue;
                }
                order.push_back(i);
            }
            const Bytes out = DemuxInOrder(stream, 1316, order);
            EXPECT_GE(WholeFrames(out, es), 300 - overtaken * cost);
            // The last frame came.
            EXPECT_TRUE(std::equal(es.end() - 417, es.end(), out.end() - 417));
        }
    }
}

// PES packets in their shapes: the header across packets, unbounded, too long, after
// adaptation fields of every length, padding on the PID, and a start missed by a late join.
struct PesCase {
    const char* name;
    std::function<void(TsMuxer&)> build;
    Bytes expected;
};

std::vector<PesCase> PesCases() {
    const Bytes a = Pattern(500, 10);
    const Bytes b = Pattern(300, 11);
    auto join = [](Bytes x, const Bytes& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    return {
        {"HeaderAcrossPackets", [=](TsMuxer& m) { m.Pes(0x101, a, 5); }, a},
        {"HeaderAcrossPacketsByOneByte", [=](TsMuxer& m) { m.Pes(0x101, a, 13); }, a},
        {"Unbounded",
         [=](TsMuxer& m) {
             m.Pes(0x101, a, 184, 0);
             m.Pes(0x101, b, 184, 0);
         },
         join(a, b)},
        {"BytesPastTheStatedLengthDropped", [=](TsMuxer& m) { m.Pes(0x101, a, 184, 3 + 5 + 200); },
         Bytes(a.begin(), a.begin() + 200)},
        {"AdaptationFieldsOfEveryLength",
         [=](TsMuxer& m) {
             Bytes pes = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x80, 0x00, 0x00};
             pes.insert(pes.end(), a.begin(), a.end());
             std::size_t at = 0;
             for (int length = 0; at < pes.size(); length = (length + 37) % 183) {
                 const std::size_t take = std::min<std::size_t>(183 - length, pes.size() - at);
                 TsMuxer::PacketOptions options;
                 options.adaptationLength = 183 - static_cast<int>(take);
                 m.Packet(0x101, at == 0, Bytes(pes.begin() + at, pes.begin() + at + take),
                          options);
                 at += take;
             }
         },
         a},
        {"AdaptationOnlyPacketsBetween",
         [=](TsMuxer& m) {
             Bytes pes = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x80, 0x00, 0x00};
             pes.insert(pes.end(), a.begin(), a.end());
             TsMuxer::PacketOptions only;
             only.adaptationOnly = true;
             for (std::size_t at = 0; at < pes.size(); at += 184) {
                 m.Packet(0x101, at == 0,
                          Bytes(pes.begin() + at, pes.begin() + std::min(pes.size(), at + 184)));
                 m.Packet(0x101, false, {}, only);
             }
         },
         a},
        {"PaddingOnThePidSkipped",
         [=](TsMuxer& m) {
             m.Pes(0x101, a);
             m.Pes(0x101, Pattern(100, 12), 184, -1, 0xBE);
             m.Pes(0x101, b);
         },
         join(a, b)},
        {"LateJoinStartsAtTheNextPes",
         [=](TsMuxer& m) {
             TsMuxer scratch;
             scratch.Pes(0x101, a);
             const Bytes& s = scratch.Stream();
             // The second and third packets of a PES whose start came before the choice.
             m.Packet(0x101, false, Bytes(s.begin() + 188 + 4, s.begin() + 2 * 188));
             m.Packet(0x101, false, Bytes(s.begin() + 2 * 188 + 4, s.begin() + 3 * 188));
             m.Pes(0x101, b);
         },
         b},
        {"NotAPesHeader",
         [=](TsMuxer& m) {
             Bytes junk = Pattern(184, 13);
             junk[2] = 0x02;
             m.Packet(0x101, true, junk);
             m.Pes(0x101, b);
         },
         b},
    };
}

class Pes : public ::testing::TestWithParam<PesCase> {};

TEST_P(Pes, HandsOnThePayloadsOnly) {
    const PesCase& c = GetParam();
    TsMuxer mux;
    mux.Sections(0x00, PatSection({{1, 0x100}}));
    mux.Sections(0x100, PmtSection(1, {{0x03, 0x101, {}}}));
    c.build(mux);
    mux.Null();
    for (const int size : {188, 1316, 61}) {
        SCOPED_TRACE(size);
        TsDemux demux;
        EXPECT_EQ(Demux(demux, mux.Stream(), {size}), c.expected);
        EXPECT_EQ(demux.LostPackets(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Ts, Pes, ::testing::ValuesIn(PesCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Continuity: lost packets counted, a repeat dropped, a flagged discontinuity not counted, a
// packet marked damaged dropped and counted.
struct ContinuityCase {
    const char* name;
    std::function<void(TsMuxer&, const Bytes& pes)> damage; // given the audio's packets
    long lost;
    std::vector<int> missing; // indexes of the audio packets whose payload is missing
    int shortened = -1;       // the packet whose adaptation field took two bytes of payload
};

std::vector<ContinuityCase> ContinuityCases() {
    // pes: the audio PES's packets (payload 184 each, the first holding the 14-byte header).
    auto packetsOf = [](const Bytes& pes, int i) {
        return Bytes(pes.begin() + i * 188 + 4, pes.begin() + (i + 1) * 188);
    };
    auto sendAllBut = [=](TsMuxer& m, const Bytes& pes, std::vector<int> skip) {
        const int count = static_cast<int>(pes.size() / 188);
        for (int i = 0; i < count; ++i) {
            if (std::find(skip.begin(), skip.end(), i) != skip.end())
                m.Lose(0x101);
            else
                m.Packet(0x101, i == 0, packetsOf(pes, i));
        }
    };
    return {
        {"InOrder", [=](TsMuxer& m, const Bytes& pes) { sendAllBut(m, pes, {}); }, 0, {}},
        {"OneLost", [=](TsMuxer& m, const Bytes& pes) { sendAllBut(m, pes, {2}); }, 1, {2}},
        {"ThreeLostInARow",
         [=](TsMuxer& m, const Bytes& pes) {
             sendAllBut(m, pes, {3, 4, 5});
         },
         3,
         {3, 4, 5}},
        {"LostTwiceApart",
         [=](TsMuxer& m, const Bytes& pes) {
             sendAllBut(m, pes, {1, 6});
         },
         2,
         {1, 6}},
        {"RepeatDropped",
         [=](TsMuxer& m, const Bytes& pes) {
             for (int i = 0; i < 8; ++i) {
                 m.Packet(0x101, i == 0, packetsOf(pes, i));
                 if (i == 3)
                     m.RepeatLast();
             }
         },
         0,
         {}},
        {"DiscontinuityFlagged",
         [=](TsMuxer& m, const Bytes& pes) {
             for (int i = 0; i < 8; ++i) {
                 TsMuxer::PacketOptions options;
                 if (i == 4) {
                     m.Lose(0x101);
                     m.Lose(0x101);
                     options.discontinuity = true;
                     options.adaptationLength = 1;
                     // The flag costs two bytes of payload: the packet carries its first 182.
                     Bytes part = packetsOf(pes, i);
                     part.resize(182);
                     m.Packet(0x101, false, part, options);
                     continue;
                 }
                 m.Packet(0x101, i == 0, packetsOf(pes, i), options);
             }
         },
         0,
         {},
         4},
        {"MarkedDamaged",
         [=](TsMuxer& m, const Bytes& pes) {
             for (int i = 0; i < 8; ++i) {
                 TsMuxer::PacketOptions options;
                 options.transportError = i == 5;
                 m.Packet(0x101, i == 0, packetsOf(pes, i), options);
             }
         },
         1,
         {5}},
    };
}

class Continuity : public ::testing::TestWithParam<ContinuityCase> {};

TEST_P(Continuity, CountsLostPacketsAndDropsRepeats) {
    const ContinuityCase& c = GetParam();
    const Bytes es = Pattern(8 * 184 - 14, 20);
    TsMuxer scratch;
    scratch.Pes(0x101, es);
    ASSERT_EQ(scratch.Stream().size(), 8u * 188);
    TsMuxer mux;
    mux.Sections(0x00, PatSection({{1, 0x100}}));
    mux.Sections(0x100, PmtSection(1, {{0x03, 0x101, {}}}));
    c.damage(mux, scratch.Stream());
    mux.Null();
    TsDemux demux;
    const Bytes out = Demux(demux, mux.Stream(), {1316});
    Bytes expected;
    for (int i = 0; i < 8; ++i) {
        if (std::find(c.missing.begin(), c.missing.end(), i) != c.missing.end())
            continue;
        const int from = i == 0 ? 0 : i * 184 - 14;
        const int to = (i + 1) * 184 - 14;
        expected.insert(expected.end(), es.begin() + from,
                        es.begin() + to - (i == c.shortened ? 2 : 0));
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(demux.LostPackets(), c.lost);
}

INSTANTIATE_TEST_SUITE_P(Ts, Continuity, ::testing::ValuesIn(ContinuityCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Transport packets in RTP payload type 33: the header stripped, repeats and late packets
// dropped, other payload types not taken.
TEST(Rtp, PayloadType33) {
    const Bytes es = Pattern(12000, 30);
    const Bytes stream = SimpleStream(es, 1500, "Over RTP");
    std::vector<Bytes> packets;
    for (std::size_t at = 0, seq = 100; at < stream.size(); at += 7 * 188, ++seq) {
        Bytes p = {0x80,
                   33,
                   static_cast<std::uint8_t>(seq >> 8),
                   static_cast<std::uint8_t>(seq),
                   0,
                   0,
                   0,
                   1,
                   0xAB,
                   0xCD,
                   0xEF,
                   0x01};
        p.insert(p.end(), stream.begin() + at,
                 stream.begin() + std::min(stream.size(), at + 7 * 188));
        packets.push_back(p);
    }
    TsDemux demux;
    Bytes out;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        ASSERT_TRUE(demux.PushRtp(AsDatagram(packets[i])));
        out.insert(out.end(), demux.Output(), demux.Output() + demux.OutputLength());
        if (i == 2 || i == 5) {
            // A repeat and a late packet are not taken.
            EXPECT_FALSE(demux.PushRtp(AsDatagram(packets[i])));
            EXPECT_FALSE(demux.PushRtp(AsDatagram(packets[i - 1])));
        }
    }
    EXPECT_EQ(out, es);
    EXPECT_STREQ(demux.ServiceName(), "Over RTP");
    Bytes other = packets[0];
    other[1] = 14;
    other[3] += 100;
    EXPECT_FALSE(demux.PushRtp(AsDatagram(other)));
}

// A new version of the chosen program's map that moves its audio is followed.
TEST(Choice, FollowsTheAudioToItsNewPid) {
    const Bytes a = Pattern(700, 40);
    const Bytes b = Pattern(900, 41);
    TsMuxer mux;
    mux.Sections(0x00, PatSection({{1, 0x100}}));
    mux.Sections(0x100, PmtSection(1, {{0x03, 0x101, {}}}));
    mux.Pes(0x101, a);
    mux.Sections(0x100, PmtSection(1, {{0x03, 0x102, {}}}, 1));
    mux.Pes(0x101, Pattern(300, 42));
    mux.Pes(0x102, b);
    mux.Null();
    TsDemux demux;
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(Demux(demux, mux.Stream()), expected);
    EXPECT_EQ(demux.AudioPid(), 0x102);
}

// Plain MPEG audio bytes and random bytes are no transport stream: nothing comes out.
TEST(NotTransport, NothingTaken) {
    Bytes mp3;
    for (int i = 0; i < 40; ++i) {
        const Bytes frame = {0xFF, 0xFB, 0x90, 0x64};
        mp3.insert(mp3.end(), frame.begin(), frame.end());
        const Bytes body = Pattern(413, i);
        mp3.insert(mp3.end(), body.begin(), body.end());
    }
    for (const Bytes& bytes : {mp3, Pattern(50000, 50), Bytes(20000, 0x47)}) {
        TsDemux demux;
        EXPECT_TRUE(Demux(demux, bytes, {1024}).empty());
        EXPECT_FALSE(demux.IsTransportStream());
        EXPECT_EQ(demux.State(), TsState::Searching);
    }
}

TEST(Reset, ForgetsTheStreamButNotTheProgramAskedFor) {
    const Bytes one = Tables({{1, 0x100}, {2, 0x200}}, {PmtSection(1, {{0x03, 0x101, {}}}),
                                                        PmtSection(2, {{0x03, 0x201, {}}})});
    TsDemux demux(2);
    Demux(demux, one);
    ASSERT_EQ(demux.ProgramNumber(), 2);
    demux.Reset();
    EXPECT_EQ(demux.State(), TsState::Searching);
    EXPECT_FALSE(demux.IsTransportStream());
    EXPECT_EQ(Demux(demux, one), Pattern(400, 0x201));
    EXPECT_EQ(demux.ProgramNumber(), 2);
}

} // namespace
