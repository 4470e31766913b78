// The transport stream demultiplexer on ffmpeg's own transport streams (made at build time by
// make-ts-fixtures): the elementary stream comes out byte for byte as the file that was muxed,
// in the datagram sizes ffmpeg and VLC send, the program asked for is the one played, and the
// streams of codecs not played are refused with their reason; and VLC's datagrams of a Layer II
// file as they came from VLC (make-vlc-ts-fixture).
#include "TsDemux.h"
#include "support/TsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Demux(TsDemux& demux, const Bytes& stream, int size) {
    Bytes out;
    for (std::size_t at = 0; at < stream.size(); at += size) {
        const int n = static_cast<int>(std::min<std::size_t>(size, stream.size() - at));
        const Bytes datagram(stream.begin() + at, stream.begin() + at + n);
        demux.Push(datagram.data(), n);
        out.insert(out.end(), demux.Output(), demux.Output() + demux.OutputLength());
    }
    return out;
}

struct PlayCase {
    const char* name;
    const char* file;
    int wanted;
    const char* expected; // the file muxed
    int program;
    const char* serviceName;
};

class Plays : public ::testing::TestWithParam<PlayCase> {};

TEST_P(Plays, TheMuxedFileByteForByte) {
    const PlayCase& c = GetParam();
    const Bytes stream = ReadFixture(c.file);
    const Bytes expected = ReadFixture(c.expected);
    // ffmpeg's default datagrams (cut across packets), VLC's seven packets, and one packet.
    for (const int size : {1472, 1316, 188}) {
        SCOPED_TRACE(size);
        TsDemux demux(c.wanted);
        ASSERT_TRUE(demux.IsReady());
        const Bytes out = Demux(demux, stream, size);
        ASSERT_EQ(demux.State(), TsState::Playing) << demux.Reason();
        EXPECT_EQ(demux.ProgramNumber(), c.program);
        EXPECT_STREQ(demux.ServiceName(), c.serviceName);
        EXPECT_EQ(demux.LostPackets(), 0);
        EXPECT_EQ(demux.CrcErrors(), 0);
        EXPECT_TRUE(out == expected) << out.size() << " bytes out of " << expected.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, Plays,
    ::testing::Values(PlayCase{"LayerIII", "mp3.ts", 0, "tune.mp3", 1, "Lumacast fixture"},
                      PlayCase{"LayerII", "mp2.ts", 0, "tune.mp2", 1, "Service01"},
                      PlayCase{"AacInAdts", "aac.ts", 0, "tune.aac", 1, "Service01"},
                      PlayCase{"FirstOfTwoPrograms", "two.ts", 0, "tune.mp3", 1, "One"},
                      PlayCase{"Program1", "two.ts", 1, "tune.mp3", 1, "One"},
                      PlayCase{"Program2", "two.ts", 2, "tune.mp2", 2, "Two"}),
    [](const auto& info) { return std::string(info.param.name); });

// VLC's datagrams as they came (each behind its length, four bytes big-endian).
std::vector<Bytes> ReadCapture(const std::string& name) {
    const Bytes bytes = ReadFixture(name);
    std::vector<Bytes> datagrams;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const std::size_t n = (std::size_t{bytes[at]} << 24) | (bytes[at + 1] << 16) |
                              (bytes[at + 2] << 8) | bytes[at + 3];
        at += 4;
        if (at + n > bytes.size())
            break;
        datagrams.emplace_back(bytes.begin() + at, bytes.begin() + at + n);
        at += n;
    }
    return datagrams;
}

// VLC's default transport stream of a Layer II file, one frame per PES: every frame it sent
// comes out, in order, byte for byte; and with some of its datagrams overtaken by the next
// ones, the stream still plays on to the frame VLC sent last.
TEST(Vlc, LayerTwoEveryFrameAndOnToTheEnd) {
    const std::vector<Bytes> datagrams = ReadCapture("vlc_l2.cap");
    const Bytes file = ReadFixture("vlc_l2.mp2");
    ASSERT_GT(datagrams.size(), 100u);
    for (const int overtakenEvery : {0, 7}) {
        SCOPED_TRACE(overtakenEvery);
        std::vector<Bytes> order = datagrams;
        for (std::size_t i = 3; overtakenEvery && i + 1 < order.size(); i += overtakenEvery)
            std::swap(order[i], order[i + 1]);
        TsDemux demux;
        Bytes out;
        for (const Bytes& d : order) {
            demux.Push(d.data(), static_cast<int>(d.size()));
            out.insert(out.end(), demux.Output(), demux.Output() + demux.OutputLength());
        }
        ASSERT_EQ(demux.State(), TsState::Playing) << demux.Reason();
        if (overtakenEvery == 0) {
            // VLC leaves out the last second or so of its input.
            EXPECT_GT(out.size(), file.size() * 3 / 4);
            EXPECT_EQ(demux.LostPackets(), 0);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), file.begin()));
            continue;
        }
        // The last 4 KB are the file's, where the whole stream would have ended.
        Bytes whole;
        TsDemux inOrder;
        for (const Bytes& d : datagrams) {
            inOrder.Push(d.data(), static_cast<int>(d.size()));
            whole.insert(whole.end(), inOrder.Output(), inOrder.Output() + inOrder.OutputLength());
        }
        ASSERT_GT(out.size(), whole.size() * 3 / 4);
        EXPECT_TRUE(std::equal(out.end() - 4096, out.end(), whole.end() - 4096));
    }
}

TEST(Refused, WithTheirReasons) {
    const struct {
        const char* file;
        int wanted;
        const char* reason;
    } cases[] = {
        {"ac3.ts", 0, "transport stream: no MPEG audio (AC-3)"},
        {"video.ts", 0, "transport stream: no audio"},
        {"two.ts", 3, "transport stream: no program 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TsDemux demux(c.wanted);
        EXPECT_TRUE(Demux(demux, ReadFixture(c.file), 1316).empty());
        EXPECT_EQ(demux.State(), TsState::Refused);
        EXPECT_STREQ(demux.Reason(), c.reason);
    }
}

} // namespace
