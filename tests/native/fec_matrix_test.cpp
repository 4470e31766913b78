// Pro-MPEG FEC repair: streams of RTP transport-stream packets with the row and column FEC of
// an L x D matrix sent as a sender sends them (a row's FEC right after the row, a column's
// while the next matrix goes out), some media packets lost on the way. What the rows and
// columns can rebuild comes back byte for byte, what they cannot stays lost, and FEC packets
// with any field out of its rules change nothing.
#include "FecHold.h"
#include "FecMatrix.h"

#include "support/AsDatagram.h"
#include "support/FecTestSender.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Sent {
    bool rows = true;
    bool columns = true;
};

struct RepairCase {
    const char* name;
    int l, d;
    std::uint16_t first; // the first packet's sequence number
    std::set<int> lost;  // packets lost on the way, by their place in the stream
    std::set<int> rebuilt;
    Sent sent;
};

// Three matrices of packets, so that the columns of the first two come.
struct Outcome {
    std::map<int, Bytes> rebuilt; // by place in the stream
    int calls = 0;
};

class Delivery {
public:
    Delivery(const RepairCase& c) : c(c) {
        for (int i = 0; i < 3 * c.l * c.d; ++i)
            stream.push_back(MediaPacket(c.first, i));
        EXPECT_TRUE(matrix.IsReady());
    }

    Outcome Play() {
        const int cells = c.l * c.d;
        std::uint32_t now = 1000;
        for (int i = 0; i < static_cast<int>(stream.size()); ++i, now += 70) {
            const int at = i % cells, matrixStart = i - at;
            // The previous matrix's column at / D, sent as this matrix's packet at goes out.
            if (c.sent.columns && matrixStart > 0 && at % c.d == 0 && at / c.d < c.l)
                Fec(ColumnFec(stream, matrixStart - cells + at / c.d, c.l, c.d), FecLine::Column,
                    now);
            if (!c.lost.count(i)) {
                matrix.KeepMedia(AsDatagram(stream[i]), now);
                Collect();
            }
            if (c.sent.rows && (at + 1) % c.l == 0)
                Fec(RowFec(stream, i + 1 - c.l, c.l), FecLine::Row, now);
        }
        return run;
    }

    void Fec(const Bytes& fec, FecLine line, std::uint32_t now) {
        matrix.TakeFec(fec.data(), static_cast<int>(fec.size()), line, now);
        Collect();
    }

    void Collect() {
        for (int k = 0; k < matrix.RebuiltCount(); ++k) {
            const Bytes bytes(matrix.RebuiltData(k),
                              matrix.RebuiltData(k) + matrix.RebuiltLength(k));
            const int place = static_cast<std::uint16_t>(((bytes[2] << 8) | bytes[3]) - c.first);
            run.rebuilt[place] = bytes;
        }
        if (matrix.RebuiltCount() > 0)
            ++run.calls;
    }

    const RepairCase& c;
    std::vector<Bytes> stream;
    FecMatrix matrix;
    Outcome run;
};

const RepairCase repairs[] = {
    {"OneLostPerRow", 5, 5, 1000, {2, 7, 13, 19, 21, 30, 44}, {2, 7, 13, 19, 21, 30, 44}, {}},
    // Row 1 misses two: the columns rebuild both.
    {"TwoInARowByColumns", 5, 5, 1000, {6, 8}, {6, 8}, {}},
    // Without columns a row with two missing stays broken.
    {"TwoInARowWithRowsOnly", 5, 5, 1000, {6, 8, 12}, {12}, {true, false}},
    // Without rows each column mends its one.
    {"ColumnsOnly", 5, 5, 1000, {6, 7, 8}, {6, 7, 8}, {false, true}},
    // Two in a row and two in a column, four corners of a square: nothing can say.
    {"SquareBeyondRepair", 5, 5, 1000, {6, 7, 11, 12}, {}, {}},
    // Column 1 rebuilds 6 and with it row 1's second, 7 (column 2 has three missing until
    // their rows rebuild 12, 17 and 22).
    {"ColumnCompletesARow", 5, 5, 1000, {6, 7, 12, 17, 22}, {6, 7, 12, 17, 22}, {}},
    // A staircase of pairs: each repair leaves the next line with one missing, column 1 to row
    // 1 to column 2 to row 2 to column 3 to row 3.
    {"Staircase", 5, 5, 1000, {6, 7, 12, 13, 18, 19}, {6, 7, 12, 13, 18, 19}, {}},
    {"AcrossTheWrap", 5, 5, 65530, {3, 5, 6, 9, 26}, {3, 5, 6, 9, 26}, {}},
    {"FourByTwenty", 4, 20, 200, {1, 6, 40, 41}, {1, 6, 40, 41}, {}},
    {"TwentyByFive", 20, 5, 200, {1, 2, 3, 99}, {1, 2, 3, 99}, {}},
    {"TenByTen", 10, 10, 200, {0, 55, 56, 57}, {0, 55, 56, 57}, {}},
};

class Repair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(Repair, RebuildsWhatTheLinesCanSay) {
    const RepairCase& c = GetParam();
    Delivery delivery(c);
    const Outcome run = delivery.Play();
    std::set<int> rebuilt;
    for (const auto& [place, bytes] : run.rebuilt) {
        rebuilt.insert(place);
        EXPECT_EQ(bytes, delivery.stream[place]) << "packet " << place << " rebuilt wrong";
    }
    EXPECT_EQ(rebuilt, c.rebuilt);
}

TEST(Repair, ARebuiltColumnPacketCompletesItsRowInTheSameCall) {
    const RepairCase c = {"", 5, 5, 1000, {6, 7, 12, 17, 22}, {}, {}};
    Delivery delivery(c);
    const Outcome run = delivery.Play();
    // 6 and 7 together when column 1 comes, 12, 17 and 22 each by its row.
    ASSERT_EQ(run.rebuilt.size(), 5u);
    EXPECT_EQ(run.calls, 4);
}

INSTANTIATE_TEST_SUITE_P(Matrices, Repair, ::testing::ValuesIn(repairs),
                         [](const auto& info) { return std::string(info.param.name); });

// A FEC packet with one field out of its rules, and what it must not do.
struct Hostile {
    const char* name;
    void (*spoil)(Bytes& fec);
    FecLine port; // the port it comes on
    // Its header reads as FEC: only the repair it would make shows it wrong.
    bool readable = false;
};

void SetSnBase(Bytes& f, int delta) {
    const std::uint16_t base = static_cast<std::uint16_t>(((f[12] << 8) | f[13]) + delta);
    f[12] = base >> 8;
    f[13] = base & 0xFF;
}

const Hostile hostiles[] = {
    {"Version1", [](Bytes& f) { f[0] = (f[0] & 0x3F) | 0x40; }, FecLine::Row},
    {"StaticPayloadType", [](Bytes& f) { f[1] = 33; }, FecLine::Row},
    {"SsrcNotZero", [](Bytes& f) { f[11] = 1; }, FecLine::Row},
    {"EBitClear", [](Bytes& f) { f[16] &= 0x7F; }, FecLine::Row},
    {"MaskSet", [](Bytes& f) { f[19] = 1; }, FecLine::Row},
    {"ExtensionBit", [](Bytes& f) { f[24] |= 0x80; }, FecLine::Row},
    {"TypeNotXor", [](Bytes& f) { f[24] |= 0x08; }, FecLine::Row},
    {"IndexNotZero", [](Bytes& f) { f[24] |= 0x01; }, FecLine::Row},
    {"SnBaseExtension", [](Bytes& f) { f[27] = 1; }, FecLine::Row},
    {"RowOffsetNotOne", [](Bytes& f) { f[25] = 2; }, FecLine::Row},
    {"RowOfThree", [](Bytes& f) { f[26] = 3; }, FecLine::Row},
    {"RowOfTwentyOne", [](Bytes& f) { f[26] = 21; }, FecLine::Row},
    {"OnTheColumnPort", [](Bytes&) {}, FecLine::Column},
    {"SnBaseFarAhead", [](Bytes& f) { SetSnBase(f, 30000); }, FecLine::Row},
    {"SnBaseFarBehind", [](Bytes& f) { SetSnBase(f, -300); }, FecLine::Row},
    {"CutInsideTheHeader", [](Bytes& f) { f.resize(27); }, FecLine::Row},
    {"NoPayload", [](Bytes& f) { f.resize(28); }, FecLine::Row},
    {"PayloadLongerThanKept", [](Bytes& f) { f.resize(28 + FecMatrix::MaxPacket); }, FecLine::Row},
    // Shorter than the packets it claims to protect.
    {"PayloadCut", [](Bytes& f) { f.resize(f.size() - 1); }, FecLine::Row, true},
    // The XOR then rebuilds a packet of another payload type, or longer than the parity.
    {"PayloadTypeRecoveryWrong", [](Bytes& f) { f[16] ^= 0x01; }, FecLine::Row, true},
    {"LengthRecoveryWrong", [](Bytes& f) { f[14] ^= 0x40; }, FecLine::Row, true},
};

class HostileFec : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileFec, ChangesNothing) {
    const Hostile& h = GetParam();
    std::vector<Bytes> stream;
    for (int i = 0; i < 10; ++i)
        stream.push_back(MediaPacket(500, i));
    FecMatrix matrix;
    ASSERT_TRUE(matrix.IsReady());
    // Row 0 of a 5-wide matrix, packet 2 lost.
    for (int i = 0; i < 10; ++i)
        if (i != 2)
            matrix.KeepMedia(AsDatagram(stream[i]), 100 + i);
    const Bytes genuine = RowFec(stream, 0, 5);
    Bytes spoilt = genuine;
    h.spoil(spoilt);
    matrix.TakeFec(spoilt.data(), static_cast<int>(spoilt.size()), h.port, 200);
    EXPECT_EQ(matrix.RebuiltCount(), 0);
    EXPECT_EQ(matrix.Sends(FecLine::Row), h.readable);
    EXPECT_FALSE(matrix.Sends(FecLine::Column));
    // The genuine one after it repairs as it would have.
    matrix.TakeFec(genuine.data(), static_cast<int>(genuine.size()), FecLine::Row, 201);
    ASSERT_EQ(matrix.RebuiltCount(), 1);
    EXPECT_EQ(Bytes(matrix.RebuiltData(0), matrix.RebuiltData(0) + matrix.RebuiltLength(0)),
              stream[2]);
}

INSTANTIATE_TEST_SUITE_P(Fields, HostileFec, ::testing::ValuesIn(hostiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FecPacketRules, ColumnsOfMoreThanAHundredCellsAreRefused) {
    std::vector<Bytes> stream;
    for (int i = 0; i < 110; ++i)
        stream.push_back(MediaPacket(0, i));
    FecPacket read;
    const Bytes fits = ColumnFec(stream, 0, 10, 10);
    EXPECT_TRUE(ReadFecPacket(fits.data(), static_cast<int>(fits.size()), &read));
    EXPECT_EQ(read.line, FecLine::Column);
    EXPECT_EQ(read.offset, 10);
    EXPECT_EQ(read.count, 10);
    const Bytes tooMany = ColumnFec(stream, 0, 11, 10);
    EXPECT_FALSE(ReadFecPacket(tooMany.data(), static_cast<int>(tooMany.size()), &read));
    const Bytes narrow = ColumnFec(stream, 0, 3, 5);
    EXPECT_FALSE(ReadFecPacket(narrow.data(), static_cast<int>(narrow.size()), &read));
    const Bytes shallow = ColumnFec(stream, 0, 5, 3);
    EXPECT_FALSE(ReadFecPacket(shallow.data(), static_cast<int>(shallow.size()), &read));
}

TEST(FecMatrixState, ANewSsrcStartsOver) {
    std::vector<Bytes> stream;
    for (int i = 0; i < 5; ++i)
        stream.push_back(MediaPacket(700, i));
    FecMatrix matrix;
    for (int i = 0; i < 5; ++i)
        if (i != 1)
            matrix.KeepMedia(AsDatagram(stream[i]), 10);
    // Another stream's packet in between: the old one's packets are gone.
    matrix.KeepMedia(AsDatagram(MediaPacket(700, 5, 0x11111111)), 11);
    const Bytes fec = RowFec(stream, 0, 5);
    matrix.TakeFec(fec.data(), static_cast<int>(fec.size()), FecLine::Row, 12);
    EXPECT_EQ(matrix.RebuiltCount(), 0);
}

// The same SSRC numbered afresh far behind: a lone stray is passed over, a run of them is the
// sender's new numbering, repaired as before.
TEST(FecMatrixState, ANumberingFarBehindStartsOverOnceItsNextPacketFollows) {
    std::vector<Bytes> old, renewed;
    for (int i = 0; i < 10; ++i) {
        old.push_back(MediaPacket(30000, i));
        renewed.push_back(MediaPacket(100, i));
    }
    FecMatrix matrix;
    for (const Bytes& p : old)
        matrix.KeepMedia(AsDatagram(p), 1);
    // A stray changes nothing: the old row still repairs.
    matrix.KeepMedia(AsDatagram(renewed[9]), 2);
    for (int i = 0; i < 5; ++i)
        if (i != 3)
            matrix.KeepMedia(AsDatagram(renewed[i]), 3);
    const Bytes oldRow = RowFec(old, 5, 5);
    Bytes fresh = old[7];
    matrix.TakeFec(oldRow.data(), static_cast<int>(oldRow.size()), FecLine::Row, 4);
    EXPECT_EQ(matrix.RebuiltCount(), 0) << "nothing of the old row is missing";
    const Bytes newRow = RowFec(renewed, 0, 5);
    matrix.TakeFec(newRow.data(), static_cast<int>(newRow.size()), FecLine::Row, 5);
    ASSERT_EQ(matrix.RebuiltCount(), 1);
    EXPECT_EQ(Bytes(matrix.RebuiltData(0), matrix.RebuiltData(0) + matrix.RebuiltLength(0)),
              renewed[3]);
}

TEST(FecMatrixState, WaitsAreMeasuredFromALinesFirstPacket) {
    std::vector<Bytes> stream;
    for (int i = 0; i < 5; ++i)
        stream.push_back(MediaPacket(10, i));
    FecMatrix matrix;
    for (int i = 0; i < 5; ++i)
        matrix.KeepMedia(AsDatagram(stream[i]), 4294967000u + 100 * i);
    const Bytes fec = RowFec(stream, 0, 5);
    // Across the tick counter's wrap.
    matrix.TakeFec(fec.data(), static_cast<int>(fec.size()), FecLine::Row, 4294967000u + 650);
    EXPECT_TRUE(matrix.Sends(FecLine::Row));
    EXPECT_FALSE(matrix.Sends(FecLine::Column));
    EXPECT_EQ(matrix.WaitMs(FecLine::Row), 650u);
}

struct HoldCase {
    const char* name;
    bool rows;
    std::uint32_t rowWait;
    bool columns;
    std::uint32_t columnWait;
    std::uint32_t latency;
    FecRepair repair;
    std::uint32_t hold;
};

// ffmpeg's 5 x 5 matrix of a 128 kbit/s stream: rows come 0.37 s after their first packet,
// columns up to 2.75 s.
const HoldCase holds[] = {
    {"DefaultLatencyBoth", true, 370, true, 2750, 3000, FecRepair::RowsAndColumns, 2800},
    {"ShortLatencyRows", true, 370, true, 2750, 1000, FecRepair::Rows, 800},
    {"TooShortForAny", true, 370, true, 2750, 500, FecRepair::None, 0},
    {"RowsOnlySent", true, 370, false, 0, 3000, FecRepair::Rows, 470},
    {"ColumnsOnlySent", false, 0, true, 900, 3000, FecRepair::Columns, 1000},
    {"NothingSent", false, 0, false, 0, 3000, FecRepair::Absent, 0},
    {"LatencyBelowTheReserve", true, 10, true, 10, 100, FecRepair::None, 0},
    {"ColumnsFitRowsDoNot", true, 2900, true, 2000, 3000, FecRepair::Columns, 2800},
};

class Hold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(Hold, FitsTheLatency) {
    const HoldCase& c = GetParam();
    const FecHoldChoice choice =
        ChooseFecHold(c.rows, c.rowWait, c.columns, c.columnWait, c.latency);
    EXPECT_EQ(choice.repair, c.repair);
    EXPECT_EQ(choice.holdMs, c.hold);
}

INSTANTIATE_TEST_SUITE_P(Latencies, Hold, ::testing::ValuesIn(holds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
