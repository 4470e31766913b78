// The source filter's reception options on the two-interface wire: the interface it joins on,
// the one source it takes, the fallback when the platform refuses a source-specific join, the
// watchdog's re-join after a silence, and the server texts and options it refuses. The
// datagrams come in on one interface only. UDP ports 24980-24999.
#include "Datagrams.h"
#include "FilterProbe.h"
#include "TapWire.h"
#include "support/FecTestSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace netspout_test;

namespace {

std::string NextGroup() {
    static int next = 10;
    return "234.1.5." + std::to_string(next++);
}

ReceptionOptions Options(const char* interfaceAddress, const char* source, int watchdog) {
    ReceptionOptions options = {};
    lstrcpynA(options.interfaceAddress, interfaceAddress, ReceptionAddressSize);
    lstrcpynA(options.source, source, ReceptionAddressSize);
    options.watchdogSeconds = watchdog;
    return options;
}

ReceptionOptions WithProgram(int program) {
    ReceptionOptions options = Options("", "", 10);
    options.program = program;
    return options;
}

ReceptionOptions WithLatency(int ms) {
    ReceptionOptions options = Options("", "", 10);
    options.latencyMs = ms;
    return options;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ReceptionOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wire.IsReachable()) << "tapwire does not answer: run under scripts/in-taps";
    }

    // A few detectable datagrams from sender into tap.
    void SendStream(const char* tap, const char* sender, const std::string& group, int port,
                    int count = 3) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(wire.Send(tap, sender, 5000, group, port,
                                  FrameAt(0, Confirmed(0) + 20, static_cast<uint8_t>(i))));
    }

    ReceptionStatus Status(FilterProbe* filter) {
        ReceptionStatus status = {-2, -2, ReceptionJoinNone};
        EXPECT_EQ(S_OK, filter->GetReceptionStatus(&status));
        return status;
    }

    taps::TapWire wire;
};

TEST_F(ReceptionOptionsTest, TheChosenInterfaceAndSourceDecideWhatIsTaken) {
    struct Case {
        const char* what;
        const char* server; // "%s" is the group
        const char* interfaceAddress;
        const char* joinedOn; // the device the group shows up on
        const char* sender;
        bool plays;
        ReceptionJoin join;
    };
    // The stream comes in on t0 only. Under Wine a source-specific join for a foreign source is
    // refused: the fallback takes the source's datagrams and no other's. With the source equal
    // to the interface's address the platform makes the join itself.
    const Case cases[] = {
        {"right interface", "%s", taps::firstAddress, taps::firstTap, "192.0.2.9", true,
         ReceptionJoinAnySource},
        {"wrong interface", "%s", taps::secondAddress, taps::secondTap, "192.0.2.9", false,
         ReceptionJoinAnySource},
        {"the source", "192.0.2.9@%s", taps::firstAddress, taps::firstTap, "192.0.2.9", true,
         ReceptionJoinSourceChecked},
        {"another sender", "192.0.2.9@%s", taps::firstAddress, taps::firstTap, "192.0.2.10", false,
         ReceptionJoinSourceChecked},
        {"source-specific by the platform", "192.0.2.1@%s", taps::firstAddress, taps::firstTap,
         "192.0.2.1", true, ReceptionJoinSourceSpecific},
    };
    int port = 24980;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string group = NextGroup();
        char server[64];
        snprintf(server, sizeof server, c.server, group.c_str());
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        ReceptionOptions options = Options(c.interfaceAddress, "", 10);
        ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
        ASSERT_EQ(S_OK, filter->SetServer(server, ++port));

        char text[DatagramSourceFilter::AddressSize];
        int readPort = 0;
        ASSERT_EQ(S_OK, filter->GetServer(text, &readPort));
        EXPECT_STREQ(server, text);
        EXPECT_EQ(c.join, Status(filter.Get()).join);
        EXPECT_TRUE(Holds(taps::JoinedGroups(c.joinedOn), group));

        SendStream(taps::firstTap, c.sender, group, port);
        if (c.plays) {
            EXPECT_TRUE(WaitDetected(filter.Get()));
            EXPECT_EQ(0, Status(filter.Get()).secondsSinceDatagram);
        } else {
            // Time for the datagrams to arrive; what arrived for the sake of the case must
            // not be taken.
            Sleep(1000);
            EXPECT_FALSE(filter->IsStreamDetected());
            EXPECT_EQ(-1, Status(filter.Get()).secondsSinceDatagram);
        }
    }
}

TEST_F(ReceptionOptionsTest, TheWatchdogJoinsAgainAfterASilenceAndTheStreamPlaysOn) {
    const std::string group = NextGroup();
    const int port = 24990;
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions options = Options(taps::firstAddress, "", 1);
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
    ASSERT_EQ(S_OK, filter->SetServer(group.c_str(), port));
    SendStream(taps::firstTap, "192.0.2.9", group, port);
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_EQ(S_OK, filter->Pause());
    filter->DrainQueue();
    ASSERT_TRUE(wire.Clear());

    // The sender pauses for more than the watchdog's second: a leave, then a join.
    ASSERT_TRUE(wire.WaitForRecord(taps::firstTap, "to-in " + group, 4000));
    ASSERT_TRUE(wire.WaitForRecord(taps::firstTap, "to-ex " + group, 4000));
    EXPECT_TRUE(test::WaitFor([&] { return Status(filter.Get()).rejoins >= 1; }, 2000));
    EXPECT_GE(Status(filter.Get()).secondsSinceDatagram, 1);

    // A longer watchdog applies at once: the re-joins every second end with the group joined.
    options.watchdogSeconds = 30;
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return Status(filter.Get()).join == ReceptionJoinAnySource &&
                   Holds(taps::JoinedGroups(taps::firstTap), group);
        },
        3000))
        << "join " << Status(filter.Get()).join << ", re-joins " << Status(filter.Get()).rejoins;
    const int rejoins = Status(filter.Get()).rejoins;
    const int buffered = filter->GetBufferedCount();
    SendStream(taps::firstTap, "192.0.2.9", group, port);
    EXPECT_TRUE(test::WaitFor([&] { return filter->GetBufferedCount() > buffered; }, 3000));
    EXPECT_EQ(0, Status(filter.Get()).secondsSinceDatagram);

    // Off: the silence lasts and nobody joins again.
    options.watchdogSeconds = 0;
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
    Sleep(2200);
    EXPECT_EQ(rejoins, Status(filter.Get()).rejoins);
    EXPECT_TRUE(Holds(taps::JoinedGroups(taps::firstTap), group));
    EXPECT_EQ(S_OK, filter->Stop());
}

// An RTP transport stream opens the FEC ports beside its own, joined to the same group: the
// machine holds the group while any socket does, so the watchdog's re-join leaves and joins
// with them, or the leave would never reach the wire.
TEST_F(ReceptionOptionsTest, TheWatchdogsRejoinLeavesWithTheFecPorts) {
    const std::string group = NextGroup();
    const int port = 24992; // and the FEC ports 24994, 24996
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions options = Options(taps::firstAddress, "", 1);
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
    ASSERT_EQ(S_OK, filter->SetServer(group.c_str(), port));
    const std::vector<Bytes> packets =
        TsInRtp(test::ReadFileBytes(test::FixturePath("ts/mp3.ts")), 0x5EC0FEC0, 100);
    ASSERT_GT(packets.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
        ASSERT_TRUE(wire.Send(taps::firstTap, "192.0.2.9", 5000, group, port, packets[i]));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_EQ(S_OK, filter->Pause());
    ASSERT_TRUE(wire.Clear());

    ASSERT_TRUE(wire.WaitForRecord(taps::firstTap, "to-in " + group, 4000))
        << "no leave on the wire: the FEC ports kept the group";
    ASSERT_TRUE(wire.WaitForRecord(taps::firstTap, "to-ex " + group, 4000));
    EXPECT_TRUE(test::WaitFor([&] { return Status(filter.Get()).rejoins >= 1; }, 2000));
    EXPECT_EQ(S_OK, filter->Stop());
}

// FEC is taken from the played sender's address alone: a row's FEC packet from another
// address rebuilds nothing, the next row's from the sender rebuilds its lost packet.
TEST_F(ReceptionOptionsTest, FecComesFromThePlayedSenderAlone) {
    const std::string group = NextGroup();
    const int port = 24987; // and the FEC ports 24989, 24991
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions options = Options(taps::firstAddress, "", 10);
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
    ASSERT_EQ(S_OK, filter->SetServer(group.c_str(), port));
    const std::vector<Bytes> packets =
        TsInRtp(test::ReadFileBytes(test::FixturePath("ts/mp3.ts")), 0x5EC0FEC1, 100);
    ASSERT_GT(packets.size(), 60u);
    for (size_t i = 0; i < 40; ++i)
        ASSERT_TRUE(wire.Send(taps::firstTap, "192.0.2.9", 5000, group, port, packets[i]));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    // Two rows of five, 42 and 47 lost on the way.
    for (size_t i = 40; i < 50; ++i)
        if (i != 42 && i != 47)
            ASSERT_TRUE(wire.Send(taps::firstTap, "192.0.2.9", 5000, group, port, packets[i]));
    const Bytes foreign = RowFec(packets, 40, 5);
    const Bytes own = RowFec(packets, 45, 5);
    ASSERT_TRUE(wire.Send(taps::firstTap, "192.0.2.10", 5004, group, port + 4, foreign));
    ASSERT_TRUE(wire.Send(taps::firstTap, "192.0.2.9", 5004, group, port + 4, own));
    for (size_t i = 50; i < 60; ++i)
        ASSERT_TRUE(wire.Send(taps::firstTap, "192.0.2.9", 5000, group, port, packets[i]));
    ReceptionCounts counts = {};
    // The hold gives up on 42 at last.
    EXPECT_TRUE(test::WaitFor(
        [&] { return filter->GetReceptionCounts(&counts) == S_OK && counts.lost >= 1; }, 3000));
    EXPECT_EQ(counts.lost, 1);
    EXPECT_EQ(counts.recovered, 1);
    EXPECT_EQ(counts.fec, ReceptionFecRows);
}

TEST_F(ReceptionOptionsTest, MalformedTextsAndOptionsChangeNothing) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions good = Options(taps::firstAddress, "", 7);
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&good));
    ASSERT_EQ(S_OK, filter->SetServer("234.1.5.99", 24995));
    const char* servers[] = {
        "192.0.2.9@",           "@234.1.5.99",        "192.0.2.9@10.1.1.1",
        "234.1.1.1@234.1.5.99", "192.0.2@234.1.5.99", "192.0.2.9@234.1.5.99@x",
        "0.0.0.0@234.1.5.99",
    };
    for (const char* server : servers) {
        SCOPED_TRACE(server);
        EXPECT_EQ(E_INVALIDARG, filter->SetServer(server, 24996));
    }
    struct Case {
        const char* what;
        ReceptionOptions options;
    };
    const Case cases[] = {
        {"interface no dotted quad", Options("192.0.2", "", 10)},
        {"interface a group", Options("234.1.1.1", "", 10)},
        {"source a group", Options("", "234.1.1.1", 10)},
        {"source with letters", Options("", "192.0.2.x", 10)},
        {"watchdog below 0", Options("", "", -1)},
        {"watchdog too long", Options("", "", MaxWatchdogSeconds + 1)},
        {"program below 0", WithProgram(-1)},
        {"program past the last", WithProgram(MaxProgramNumber + 1)},
        {"latency below the least", WithLatency(MinLatencyMs - 1)},
        {"latency past the most", WithLatency(MaxLatencyMs + 1)},
        {"latency below 0", WithLatency(-300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(E_INVALIDARG, filter->SetReceptionOptions(&c.options));
    }
    // A source needs a group: a unicast server refuses one.
    ComPtr<FilterProbe> unicast = FilterProbe::Create();
    ASSERT_EQ(S_OK, unicast->SetServer("0.0.0.0", 24997));
    ReceptionOptions withSource = Options("", "192.0.2.9", 10);
    EXPECT_EQ(E_INVALIDARG, unicast->SetReceptionOptions(&withSource));
    EXPECT_EQ(E_POINTER, unicast->SetReceptionOptions(nullptr));

    char text[DatagramSourceFilter::AddressSize];
    int port = 0;
    ASSERT_EQ(S_OK, filter->GetServer(text, &port));
    EXPECT_STREQ("234.1.5.99", text);
    EXPECT_EQ(24995, port);
    ReceptionOptions read = {};
    ASSERT_EQ(S_OK, filter->GetReceptionOptions(&read));
    EXPECT_STREQ(taps::firstAddress, read.interfaceAddress);
    EXPECT_STREQ("", read.source);
    EXPECT_EQ(7, read.watchdogSeconds);

    // A source given as an option is the one of the server text.
    ReceptionOptions source = Options(taps::firstAddress, "192.0.2.9", 7);
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&source));
    ASSERT_EQ(S_OK, filter->GetServer(text, &port));
    EXPECT_STREQ("192.0.2.9@234.1.5.99", text);
    EXPECT_EQ(ReceptionJoinSourceChecked, Status(filter.Get()).join);

    // A latency is kept as given, at once the queue's mark; 0 is the default mark.
    for (int ms : {MinLatencyMs, 1500, MaxLatencyMs, 0}) {
        SCOPED_TRACE(ms);
        ReceptionOptions latency = {};
        ASSERT_EQ(S_OK, filter->GetReceptionOptions(&latency));
        latency.latencyMs = ms;
        ASSERT_EQ(S_OK, filter->SetReceptionOptions(&latency));
        ASSERT_EQ(S_OK, filter->GetReceptionOptions(&read));
        EXPECT_EQ(ms, read.latencyMs);
        EXPECT_EQ(ms ? ms : DefaultLatencyMs, Status(filter.Get()).markMs);
    }

    // The player's drift correction, as it tells it, is in the status.
    EXPECT_EQ(0, Status(filter.Get()).correctionPpm);
    ASSERT_EQ(S_OK, filter->SetOutputCorrection(-480));
    EXPECT_EQ(-480, Status(filter.Get()).correctionPpm);
    EXPECT_EQ(E_INVALIDARG, filter->SetOutputCorrection(1000001));
    EXPECT_EQ(-480, Status(filter.Get()).correctionPpm);
}

} // namespace
