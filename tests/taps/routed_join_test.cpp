// A reception "as routed" on the two-interface wire, with the group's route on the device that
// LUMAPLAY_TAPS_ROUTE names (scripts/in-taps) and the stream on t0 only. A route to t1 is the
// wrong adapter: the reception finds the stream on t0 within the detection wait, keeps t0 and
// leaves t1, and does the same after the watchdog's re-join. A route to t0 is right: nothing
// is joined anywhere else. UDP ports 24940-24949.
#include "Datagrams.h"
#include "FilterProbe.h"
#include "TapWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

using namespace netspout_test;

namespace {

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Writes a detectable frame into t0 every 50 ms while on, from a wire client of its own.
class StreamOnFirstTap {
public:
    StreamOnFirstTap(const std::string& group, int port) : group(group), port(port) {
        thread = std::thread([this] { Run(); });
    }
    ~StreamOnFirstTap() {
        stop = true;
        thread.join();
    }
    void SetSending(bool on) { sending = on; }
    int Failures() const { return failures; }

private:
    void Run() {
        taps::TapWire wire;
        for (uint8_t i = 0; !stop; ++i) {
            if (sending && !wire.Send(taps::firstTap, "192.0.2.9", 5000, group, port,
                                      FrameAt(0, Confirmed(0) + 20, i)))
                ++failures;
            Sleep(50);
        }
    }

    const std::string group;
    const int port;
    std::atomic<bool> stop{false};
    std::atomic<bool> sending{true};
    std::atomic<int> failures{0};
    std::thread thread;
};

ReceptionStatus Status(FilterProbe* filter) {
    ReceptionStatus status = {-2, -2, ReceptionJoinNone, "?"};
    EXPECT_EQ(S_OK, filter->GetReceptionStatus(&status));
    return status;
}

// The adapter is looked up from the datagram's interface index: on a busy machine the
// platform's adapter list may answer a moment later than the stream's detection.
bool StreamCameOn(FilterProbe* filter, const char* address) {
    return test::WaitFor(
        [&] { return std::string(address) == Status(filter).streamInterface; }, 2000);
}

HRESULT Load(FilterProbe* filter, const std::string& group, int port) {
    ComPtr<IFileSourceFilter> file;
    filter->QueryInterface(IID_IFileSourceFilter, file.PutVoid());
    if (!file)
        return E_NOINTERFACE;
    const std::string name = "udp://" + group + ":" + std::to_string(port) + "/";
    return file->Load(std::wstring(name.begin(), name.end()).c_str(), nullptr);
}

class RoutedJoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wire.IsReachable()) << "tapwire does not answer: run under scripts/in-taps";
        const char* route = std::getenv("LUMAPLAY_TAPS_ROUTE");
        ASSERT_NE(route, nullptr) << "LUMAPLAY_TAPS_ROUTE names no device";
        routedTap = route;
        ASSERT_TRUE(wire.Clear());
    }

    taps::TapWire wire;
    std::string routedTap;
};

TEST_F(RoutedJoinTest, TheStreamOnAnotherAdapterIsFoundAndTheRoutedOneLeft) {
    ASSERT_EQ(taps::secondTap, routedTap);
    const std::string group = "234.1.6.10";
    const int port = 24940;
    StreamOnFirstTap stream(group, port);
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    // Four seconds: the re-join, one second later the spread, and room before the next one.
    ReceptionOptions options = {"", "", 4};
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));

    // Found within Load's wait, as the plug-in's Play would find it.
    ASSERT_EQ(S_OK, Load(filter.Get(), group, port));
    EXPECT_TRUE(StreamCameOn(filter.Get(), taps::firstAddress))
        << Status(filter.Get()).streamInterface;
    EXPECT_TRUE(wire.WaitForRecord(taps::secondTap, "to-ex " + group, 3000));
    EXPECT_TRUE(wire.WaitForRecord(taps::firstTap, "to-ex " + group, 3000));
    EXPECT_TRUE(wire.WaitForRecord(taps::secondTap, "to-in " + group, 3000));
    EXPECT_TRUE(Holds(taps::JoinedGroups(taps::firstTap), group));
    EXPECT_FALSE(Holds(taps::JoinedGroups(taps::secondTap), group));
    EXPECT_EQ(ReceptionJoinAnySource, Status(filter.Get()).join);

    // A silence: the watchdog joins as routed again, spreads again, and the stream's return
    // on t0 leaves t1 again.
    ASSERT_EQ(S_OK, filter->Pause());
    stream.SetSending(false);
    filter->DrainQueue();
    ASSERT_TRUE(wire.Clear());
    ASSERT_TRUE(wire.WaitForRecord(taps::secondTap, "to-ex " + group, 8000));
    ASSERT_TRUE(wire.WaitForRecord(taps::firstTap, "to-ex " + group, 3000));
    EXPECT_GE(Status(filter.Get()).rejoins, 1);
    stream.SetSending(true);
    EXPECT_TRUE(wire.WaitForRecord(taps::secondTap, "to-in " + group, 3000));
    EXPECT_TRUE(
        test::WaitFor([&] { return Status(filter.Get()).secondsSinceDatagram == 0; }, 3000));
    EXPECT_TRUE(Holds(taps::JoinedGroups(taps::firstTap), group));
    EXPECT_FALSE(Holds(taps::JoinedGroups(taps::secondTap), group));
    EXPECT_EQ(S_OK, filter->Stop());
    EXPECT_EQ(0, stream.Failures());
}

TEST_F(RoutedJoinTest, TheRoutedAdapterThatCarriesTheStreamIsTheOnlyOne) {
    ASSERT_EQ(taps::firstTap, routedTap);
    const std::string group = "234.1.6.20";
    const int port = 24945;
    StreamOnFirstTap stream(group, port);
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, Load(filter.Get(), group, port));
    EXPECT_TRUE(StreamCameOn(filter.Get(), taps::firstAddress))
        << Status(filter.Get()).streamInterface;
    EXPECT_TRUE(wire.WaitForRecord(taps::firstTap, "to-ex " + group, 3000));
    // Longer than the spread would wait: the stream came in time, nothing else is joined.
    Sleep(1500);
    EXPECT_FALSE(wire.LogMentions(taps::secondTap, group));
    EXPECT_FALSE(Holds(taps::JoinedGroups(taps::secondTap), group));
    EXPECT_TRUE(Holds(taps::JoinedGroups(taps::firstTap), group));
    EXPECT_EQ(0, stream.Failures());
}

} // namespace
