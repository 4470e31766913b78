// Pro-MPEG FEC over a lossy link: ffmpeg sends an RTP transport stream with the row and column
// FEC of a 5 x 5 matrix to one group, loss-relay sends it on to the group player.exe plays,
// dropping one datagram in 40 of the stream's port and passing the FEC ports whole. At the
// default latency the rows repair every loss: the decode is one unbroken stretch of mpg123's.
// So do the columns when two neighbours in a row are lost.
// The same stream without FEC through the same relay breaks where the datagrams were lost, so
// the relay's losses are real. Ports 28220-28270.
#include "support.h"

#include "LossyLink.h"
#include "PcmSegments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>

namespace {

const int sampleRate = 44100;
const char fixture[] = "peer44_128.mp3";

// loss: the relay's EVERY and PAIR_AT.
LossRun PlayThroughRelay(const char* name, const char* fecOption, const char* loss, int port) {
    return PlayThroughLossyLink(name, fixture, std::string("-c copy -f rtp_mpegts ") + fecOption,
                                loss, port, "--seconds 7 --idle 4");
}

std::vector<PcmSegment> Segments(const LossRun& r, std::string* picture) {
    const std::vector<int16_t> ref =
        test::ReadPcm16(std::string(PEER_FIXTURE_DIR "/") + "peer44_128.raw");
    EXPECT_GT(ref.size(), 2u * sampleRate * 7);
    const std::vector<PcmSegment> segments =
        FindSegments(r.wav.Samples(), ref, 2, 2, sampleRate / 20);
    *picture = Describe(segments, sampleRate);
    return segments;
}

// The recovered count of the last status line that has one; -1 when none has.
long LastRecovered(const std::string& log) {
    long recovered = -1;
    for (size_t at = log.find(" recovered"); at != std::string::npos;
         at = log.find(" recovered", at + 1)) {
        size_t start = at;
        while (start > 0 && isdigit(static_cast<unsigned char>(log[start - 1])))
            --start;
        if (start < at)
            recovered = std::stol(log.substr(start, at - start));
    }
    return recovered;
}

void ExpectPlayed(const LossRun& r) {
    ASSERT_TRUE(r.problem.empty()) << r.problem << "\n" << r.log;
    EXPECT_EQ(r.senderCode, 0) << r.senderOutput;
    ASSERT_EQ(r.playerCode, 0) << r.log << "\n" << r.senderOutput;
    ASSERT_TRUE(r.wav.valid) << r.log;
    ASSERT_EQ(r.wav.channels, 2);
    // Losses inside the seven seconds compared: datagrams 20, 60 and 100 of about 15 a second.
    EXPECT_GE(r.dropped, 2) << r.senderOutput;
}

void ExpectWhole(const LossRun& repaired, const char* what) {
    ExpectPlayed(repaired);
    std::string picture;
    const std::vector<PcmSegment> whole = Segments(repaired, &picture);
    printf("%s, %d dropped:\n%s", what, repaired.dropped, picture.c_str());
    const size_t told = repaired.log.rfind("FEC:");
    if (told != std::string::npos)
        printf("the status's last word: %s\n",
               repaired.log.substr(told, repaired.log.find('\n', told) - told).c_str());
    ASSERT_EQ(whole.size(), 1u) << picture << repaired.log;
    EXPECT_LE(whole[0].refStart, sampleRate / 2) << picture;
    EXPECT_LE(whole[0].gotStart, sampleRate / 4) << picture;
    EXPECT_GE(whole[0].frames, 13 * sampleRate / 2) << picture;
    // The status line tells what repairs (the columns too, on a quiet machine) and what was
    // rebuilt: the losses before the last line at least.
    EXPECT_NE(repaired.log.find(", FEC: rows"), std::string::npos) << repaired.log;
    EXPECT_GE(LastRecovered(repaired.log), 2) << repaired.log;
}

TEST(FecOverALossyLink, RowsAndColumnsRepairEveryLossAtTheDefaultLatency) {
    // One in 40: each loss alone in its row.
    auto rows = std::async(std::launch::async, PlayThroughRelay, "fec", "-fec prompeg=l=5:d=5",
                           "40", 28220);
    // Two neighbours in one row, every other matrix from the second on (the 12th and 13th
    // packets of its 25): the row cannot say, each column can. The first matrix's columns
    // come before the reception has seen how late column FEC comes.
    auto pairs = std::async(std::launch::async, PlayThroughRelay, "pairs", "-fec prompeg=l=5:d=5",
                            "50 37", 28260);
    auto without = std::async(std::launch::async, PlayThroughRelay, "nofec", "", "40", 28240);
    const LossRun byRows = rows.get();
    const LossRun byColumns = pairs.get();
    const LossRun broken = without.get();

    ExpectWhole(byRows, "one in 40, with FEC");
    ExpectWhole(byColumns, "pairs in a row, with FEC");

    ExpectPlayed(broken);
    std::string picture;
    const std::vector<PcmSegment> pieces = Segments(broken, &picture);
    printf("without FEC, %d dropped:\n%s", broken.dropped, picture.c_str());
    EXPECT_GE(pieces.size(), 2u) << "the relay's losses do not show:\n" << picture;
    EXPECT_EQ(broken.log.find("FEC:"), std::string::npos) << broken.log;
    EXPECT_EQ(LastRecovered(broken.log), 0) << broken.log;
}

} // namespace
