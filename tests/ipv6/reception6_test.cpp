// The source filter's IPv6 receptions in the namespace of scripts/in-taps6, with real UDP: a
// group as routed and on the interface chosen by its address, index or name; a
// source-specific group that takes only the named sender (under Wine the any-source join with
// the source checked, and the status says so); unicast on ::1; and the malformed texts refused.
// The statuses print the addresses in their canonical form. UDP ports 25300-25349.
#include "Datagrams.h"
#include "FilterProbe.h"
#include "Ipv6Wire.h"

#include <gtest/gtest.h>

#include <string>

using namespace netspout_test;
using namespace ipv6_test;

namespace {

ReceptionOptions Options(const char* interfaceText, const char* source) {
    ReceptionOptions options = {};
    lstrcpynA(options.interfaceAddress, interfaceText, ReceptionAddressSize);
    lstrcpynA(options.source, source, ReceptionAddressSize);
    options.watchdogSeconds = 10;
    return options;
}

ReceptionStatus Status(FilterProbe* filter) {
    ReceptionStatus status = {-2, -2, ReceptionJoinNone};
    EXPECT_EQ(S_OK, filter->GetReceptionStatus(&status));
    return status;
}

// A few detectable datagrams to destination:port.
bool SendStream(Sender6& sender, const char* destination, int port) {
    for (int i = 0; i < 3; ++i)
        if (!sender.Send(destination, port, FrameAt(0, Confirmed(0) + 20, static_cast<uint8_t>(i))))
            return false;
    return true;
}

// The status names an adapter by one of its addresses: d0 has two.
bool IsFirstDeviceAddress(const std::string& text) {
    return text == "fd00::1" || text == "fd00::2";
}

// Time for datagrams to arrive: what arrived for the sake of a case must not be taken.
void ExpectNothingTaken(FilterProbe* filter) {
    Sleep(1000);
    EXPECT_FALSE(filter->IsStreamDetected());
    EXPECT_EQ(-1, Status(filter).secondsSinceDatagram);
}

class Reception6Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(0u, DeviceIndex(firstDevice)) << "run under scripts/in-taps6";
        ASSERT_NE(0u, DeviceIndex(secondDevice)) << "run under scripts/in-taps6";
    }
};

TEST_F(Reception6Test, AGroupAsRoutedPlaysAndTheStatusNamesTheSenderCanonically) {
    const int port = 25300;
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer("[FF15:0::1]", port));
    ASSERT_TRUE(WaitForListener6(port, "ff15::1", 3000));
    EXPECT_TRUE(IsGroup6Joined("ff15::1", firstDevice));
    EXPECT_EQ(ReceptionJoinAnySource, Status(filter.Get()).join);

    Sender6 sender("fd00:0:0:0::2", 0);
    ASSERT_TRUE(sender.IsReady());
    ASSERT_TRUE(SendStream(sender, "ff15::1", port));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    const ReceptionStatus status = Status(filter.Get());
    EXPECT_EQ("[fd00::2]:" + std::to_string(sender.Port()), status.sender);
    EXPECT_TRUE(IsFirstDeviceAddress(status.streamInterface)) << status.streamInterface;
    EXPECT_EQ(0, status.secondsSinceDatagram);
}

TEST_F(Reception6Test, TheChosenInterfaceDecidesWhatIsTaken) {
    const std::string d1Index = std::to_string(DeviceIndex(secondDevice));
    struct Case {
        const char* what;
        std::string interfaceText;
        const char* sentOut; // the device the datagrams leave on
        bool plays;
    };
    const Case cases[] = {
        {"by address, the right device", "fd01::1", secondDevice, true},
        {"by address, the other device", "fd01::1", firstDevice, false},
        {"by index, the right device", d1Index, secondDevice, true},
        {"by index, the other device", d1Index, firstDevice, false},
        {"by name, the right device", secondDevice, secondDevice, true},
        {"as routed, on the route's device", "", firstDevice, true},
    };
    int port = 25310;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++port;
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        ReceptionOptions options = Options(c.interfaceText.c_str(), "");
        ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
        ASSERT_EQ(S_OK, filter->SetServer("[ff15::7]", port));
        ASSERT_TRUE(WaitForListener6(port, "ff15::7", 3000));
        const bool onSecond = !c.interfaceText.empty();
        EXPECT_TRUE(IsGroup6Joined("ff15::7", onSecond ? secondDevice : firstDevice));
        // The options read back as they were given.
        ReceptionOptions read = {};
        ASSERT_EQ(S_OK, filter->GetReceptionOptions(&read));
        EXPECT_EQ(c.interfaceText, read.interfaceAddress);

        Sender6 sender(c.sentOut == firstDevice ? "fd00::1" : "fd01::1", DeviceIndex(c.sentOut));
        ASSERT_TRUE(sender.IsReady());
        ASSERT_TRUE(SendStream(sender, "ff15::7", port));
        if (!c.plays) {
            ExpectNothingTaken(filter.Get());
            continue;
        }
        ASSERT_TRUE(WaitDetected(filter.Get()));
        const std::string arrived = Status(filter.Get()).streamInterface;
        if (onSecond)
            EXPECT_EQ("fd01::1", arrived);
        else
            EXPECT_TRUE(IsFirstDeviceAddress(arrived)) << arrived;
    }
}

TEST_F(Reception6Test, ASourceSpecificGroupTakesOnlyTheNamedSender) {
    struct Case {
        const char* what;
        const char* server;
        const char* source; // the reception option's, "" none
        const char* sender;
        bool plays;
    };
    const Case cases[] = {
        {"in the server text, the source", "[fd00::2]@[ff35::1]", "", "fd00::2", true},
        {"in the server text, another sender", "[fd00::2]@[ff35::1]", "", "fd00::1", false},
        {"as an option, the source", "[ff35::1]", "fd00::2", "fd00::2", true},
        {"as an option, another sender", "[ff35::1]", "fd00::2", "fd00::1", false},
    };
    int port = 25320;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++port;
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        // The source is of the group's family: the group comes first. The options' source and
        // the server text's are one ("" would drop it).
        ASSERT_EQ(S_OK, filter->SetServer(c.server, port));
        ReceptionOptions options = Options("", c.source);
        if (c.source[0] != '\0') {
            ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
        }
        ASSERT_TRUE(WaitForListener6(port, "ff35::1", 3000));
        char text[DatagramSourceFilter::AddressSize];
        int readPort = 0;
        ASSERT_EQ(S_OK, filter->GetServer(text, &readPort));
        EXPECT_STREQ("[fd00::2]@[ff35::1]", text);
        // Wine has no MCAST_JOIN_SOURCE_GROUP: the status tells of the fallback.
        EXPECT_EQ(ReceptionJoinSourceChecked, Status(filter.Get()).join);

        Sender6 sender(c.sender, 0);
        ASSERT_TRUE(sender.IsReady());
        ASSERT_TRUE(SendStream(sender, "ff35::1", port));
        if (!c.plays) {
            ExpectNothingTaken(filter.Get());
            continue;
        }
        ASSERT_TRUE(WaitDetected(filter.Get()));
        EXPECT_EQ("[fd00::2]:" + std::to_string(sender.Port()), Status(filter.Get()).sender);
    }
}

TEST_F(Reception6Test, OneSenderIsPlayedAndTheOthersAreCounted) {
    const int port = 25326;
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer("[ff15::5]", port));
    ASSERT_TRUE(WaitForListener6(port, "ff15::5", 3000));
    Sender6 played("fd00::1", 0), other("fd00::2", 0);
    ASSERT_TRUE(SendStream(played, "ff15::5", port));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_TRUE(SendStream(other, "ff15::5", port));
    ASSERT_TRUE(test::WaitFor([&] { return Status(filter.Get()).foreignDatagrams == 3; }, 3000));
    const ReceptionStatus status = Status(filter.Get());
    EXPECT_EQ("[fd00::1]:" + std::to_string(played.Port()), status.sender);
    EXPECT_EQ("[fd00::2]:" + std::to_string(other.Port()), status.foreignSender);
}

TEST_F(Reception6Test, TheWatchdogJoinsAgainAfterASilenceAndTheStreamPlaysOn) {
    const int port = 25327;
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions options = Options("", "");
    options.watchdogSeconds = 1;
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
    ASSERT_EQ(S_OK, filter->SetServer("[ff15::6]", port));
    ASSERT_TRUE(WaitForListener6(port, "ff15::6", 3000));
    Sender6 sender("fd00::1", 0);
    ASSERT_TRUE(SendStream(sender, "ff15::6", port));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    ASSERT_EQ(S_OK, filter->Pause());
    filter->DrainQueue();
    // The sender is silent for more than the watchdog's second: a leave, then a join.
    EXPECT_TRUE(test::WaitFor([&] { return Status(filter.Get()).rejoins >= 1; }, 4000));
    options.watchdogSeconds = 30;
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return Status(filter.Get()).join == ReceptionJoinAnySource &&
                   IsGroup6Joined("ff15::6", firstDevice);
        },
        3000));
    const int buffered = filter->GetBufferedCount();
    ASSERT_TRUE(SendStream(sender, "ff15::6", port));
    EXPECT_TRUE(test::WaitFor([&] { return filter->GetBufferedCount() > buffered; }, 3000));
    EXPECT_EQ(0, Status(filter.Get()).secondsSinceDatagram);
    EXPECT_EQ(S_OK, filter->Stop());
}

// Run with the groups routed to d1 (LUMAPLAY_TAPS6_ROUTE=d1) and the stream on d0: the join as
// routed takes nothing, is spread over the adapters, and keeps the one the stream came on.
TEST_F(Reception6Test, TheStreamOnAnotherAdapterIsFoundAndTheRoutedOneLeft) {
    const int port = 25345;
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer("[ff15::8]", port));
    ASSERT_TRUE(WaitForListener6(port, "ff15::8", 3000));
    ASSERT_TRUE(IsGroup6Joined("ff15::8", secondDevice)) << "run with LUMAPLAY_TAPS6_ROUTE=d1";
    ASSERT_FALSE(IsGroup6Joined("ff15::8", firstDevice));
    // The stream goes out of d0 all along, as a live stream would.
    Sender6 sender("fd00::1", DeviceIndex(firstDevice));
    ASSERT_TRUE(sender.IsReady());
    const bool detected = test::WaitFor(
        [&] {
            SendStream(sender, "ff15::8", port);
            return filter->IsStreamDetected();
        },
        3000);
    ASSERT_TRUE(detected) << "the spread did not find the stream within the detection wait";
    EXPECT_TRUE(IsFirstDeviceAddress(Status(filter.Get()).streamInterface));
    EXPECT_TRUE(test::WaitFor(
        [&] {
            SendStream(sender, "ff15::8", port);
            return IsGroup6Joined("ff15::8", firstDevice) &&
                   !IsGroup6Joined("ff15::8", secondDevice);
        },
        3000));
}

TEST_F(Reception6Test, UnicastOnTheLoopbackTakesOnlyItsServer) {
    const int port = 25330;
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer("[::1]", port));
    ASSERT_TRUE(WaitForListener6(port, nullptr, 3000));
    EXPECT_EQ(ReceptionJoinNone, Status(filter.Get()).join);
    // Another host's datagrams are not the server's.
    Sender6 other("fd00::1", 0);
    ASSERT_TRUE(SendStream(other, "fd00::1", port));
    ExpectNothingTaken(filter.Get());
    Sender6 server("::1", 0);
    ASSERT_TRUE(SendStream(server, "::1", port));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    EXPECT_EQ("[::1]:" + std::to_string(server.Port()), Status(filter.Get()).sender);
}

// An IPv4 reception takes an interface by index or name too: the adapter's IPv4 address, here
// lo's 127.0.0.1, which a unicast reception binds.
TEST_F(Reception6Test, AnIpv4InterfaceByIndexOrNameIsItsAdaptersAddress) {
    int port = 25336;
    for (const char* chosen : {"lo", "1"}) {
        SCOPED_TRACE(chosen);
        ++port;
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        ReceptionOptions options = Options(chosen, "");
        ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
        ASSERT_EQ(S_OK, filter->SetServer("0.0.0.0", port));
        ASSERT_TRUE(filter->Listens());
        // Bound to 127.0.0.1 alone, as the socket table writes it (little-endian hex).
        char bound[32];
        snprintf(bound, sizeof bound, " 0100007F:%04X ", port);
        EXPECT_NE(std::string::npos, test::ReadTextFile("Z:\\proc\\net\\udp").find(bound));
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_NE(INVALID_SOCKET, s);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<u_short>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 3; ++i) {
            const Bytes datagram = FrameAt(0, Confirmed(0) + 20, static_cast<uint8_t>(i));
            sendto(s, reinterpret_cast<const char*>(datagram.data()),
                   static_cast<int>(datagram.size()), 0, reinterpret_cast<sockaddr*>(&to),
                   sizeof to);
        }
        closesocket(s);
        EXPECT_TRUE(WaitDetected(filter.Get()));
    }
}

TEST_F(Reception6Test, AnInterfaceNoAdapterHasIsRefusedWithItsReason) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ReceptionOptions options = Options("fd02::1", "");
    ASSERT_EQ(S_OK, filter->SetReceptionOptions(&options));
    EXPECT_TRUE(FAILED(filter->SetServer("[ff15::9]", 25335)));
    char text[ReceptionRefusalSize] = "";
    ASSERT_EQ(S_OK, filter->GetRefusal(text, sizeof text));
    EXPECT_STREQ("fd02::1 is not an address of this computer", text);
}

TEST_F(Reception6Test, MalformedFormsChangeNothing) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(S_OK, filter->SetServer("[ff15::1]", 25340));
    const char* servers[] = {
        "[ff15::1",
        "[ff15::1]x",
        "ff15::1%2",
        "[2001:db8::1%252]",
        "[fe80::1%eth0]",
        "ff15:::1",
        "192.0.2.9@[ff35::1]",
        "[fd00::2]@234.1.1.2",
        "[ff15::2]@[ff35::1]",
        "[::]@[ff35::1]",
        "[fd00::2]@[fd00::3]",
        "[1.2.3.4]",
    };
    for (const char* server : servers) {
        SCOPED_TRACE(server);
        EXPECT_EQ(E_INVALIDARG, filter->SetServer(server, 25341));
    }
    const ReceptionOptions refused[] = {
        Options("ff15::1", ""),  Options("::", ""),      Options("fd00::1%3", ""),
        Options("[fd00::1", ""), Options("", "ff15::2"), Options("", "192.0.2.9"),
        Options("0", ""),
    };
    for (const ReceptionOptions& options : refused) {
        SCOPED_TRACE(std::string(options.interfaceAddress) + " / " + options.source);
        EXPECT_EQ(E_INVALIDARG, filter->SetReceptionOptions(&options));
    }
    const wchar_t* names[] = {
        L"udp://[ff15::1:5004/",   L"udp://[ff15::1]x:5004/", L"udp://[2001:db8::1%252]:5004/",
        L"udp://[ff15::1]:70000/", L"udp://ff15::1:5004/",
    };
    for (const wchar_t* name : names) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_EQ(E_INVALIDARG, filter->Load(name, nullptr));
    }
    char text[DatagramSourceFilter::AddressSize];
    int port = 0;
    ASSERT_EQ(S_OK, filter->GetServer(text, &port));
    EXPECT_STREQ("[ff15::1]", text);
    EXPECT_EQ(25340, port);
}

} // namespace
