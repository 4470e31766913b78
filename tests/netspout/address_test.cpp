// Addresses and ports as OpenReception takes them: which bind and join, which fail, and the
// group left on close (read back from the namespace's own membership table).
#include "Datagrams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace netspout_test;

// The groups joined on the namespace's loopback, as the kernel lists them.
bool KernelHasGroup(const char* group) {
    // Wine maps drive Z: to the Unix root, which makes the Linux table readable from here. If it
    // cannot be opened the answer is false, the same as for a group that is not joined.
    FILE* f = fopen("Z:\\proc\\net\\igmp", "r");
    if (!f)
        return false;
    char wanted[16];
    snprintf(wanted, sizeof(wanted), "%08lX", static_cast<unsigned long>(inet_addr(group)));
    char line[256];
    bool found = false;
    while (fgets(line, sizeof(line), f))
        found = found || std::string(line).find(wanted) != std::string::npos;
    fclose(f);
    return found;
}

struct OpenCase {
    const char* address;
    int portOffset; // added to the case's own port
    HRESULT result;
    bool joins;
};

const OpenCase OpenCases[] = {
    // The top of the group range but one: 239.255.255.255 is a SAP group that other tests
    // listen to at the same time, and the kernel check below reads the whole namespace.
    {"239.255.255.254", 0, S_OK, true},
    {"240.0.0.1", 0, S_OK, false},
    {"223.1.1.1", 0, S_OK, false},
    {"127.0.0.1", 65536, E_INVALIDARG, false}, // no port above 65535 (not taken modulo 65536)
    {"255.255.255.255", 0, E_FAIL, false},
    {"no.such.host", 0, E_FAIL, false},
};

class OpenReception : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenReception, BindsAndJoins) {
    const OpenCase& c = GetParam();
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    // With an offset of 65536 the filter gets port + 65536, while the checks below look for the
    // plain port.
    ASSERT_EQ(filter->SetServer(c.address, port + c.portOffset), c.result);
    if (FAILED(c.result)) {
        // Nothing stays open after a failure.
        EXPECT_EQ(filter->HasReception(), false);
        EXPECT_FALSE(filter->IsStreamDetected());
        return;
    }
    ASSERT_TRUE(filter->HasReception());
    EXPECT_TRUE(IsUdpPortBound(port));
    ReceptionStatus status = {};
    ASSERT_EQ(filter->GetReceptionStatus(&status), S_OK);
    EXPECT_EQ(status.join != ReceptionJoinNone, c.joins);
    if (c.joins) {
        EXPECT_EQ(status.join, ReceptionJoinAnySource);
        EXPECT_TRUE(KernelHasGroup(c.address));
        // The kernel's table shows only the membership. A frame sent to the group and detected
        // shows that datagrams arrive through it.
        test::UdpSender sender;
        ASSERT_TRUE(sender.Send(c.address, port, FrameAt(0, 500, 1)));
        EXPECT_TRUE(WaitDetected(filter.Get()));

        EXPECT_EQ(filter->CloseReception(), S_OK);
        EXPECT_EQ(filter->HasReception(), false);
        EXPECT_FALSE(IsUdpPortBound(port));
        EXPECT_FALSE(KernelHasGroup(c.address));
    }
}

INSTANTIATE_TEST_SUITE_P(Receiver, OpenReception, ::testing::ValuesIn(OpenCases));

TEST(Address, TextThatIsNoAddressFailsAndLeavesTheStreamUndetected) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    EXPECT_EQ(filter->SetServer("not-an-address", port), E_FAIL);
    EXPECT_EQ(filter->HasReception(), false);
    test::UdpSender sender;
    // The result is not checked, since no reception is open on this port and only the silence
    // afterwards matters.
    sender.Send("127.0.0.1", port, FrameAt(0, 500, 1));
    Sleep(50);
    EXPECT_FALSE(filter->IsStreamDetected());
}

// Texts that the platform's inet_addr reads as an address but that are not four decimal parts:
// short forms, octal and hex parts, a last part that fills the rest, trailing blanks. One text
// names one address or none, so these open nothing, like any other server that is no address.
TEST(Address, ShortOctalAndHexFormsOpenNoReception) {
    const char* const texts[] = {"234.1.1",    "0352.1.1.2", "0xEA.1.1.2", "234.1.257", "127.1",
                                 "0x7f000001", "2130706433", "127.0.0.1 ", "0177.0.0.1"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const int port = NextPort();
        ComPtr<FilterProbe> filter = FilterProbe::Create();
        EXPECT_EQ(filter->SetServer(text, port), E_FAIL);
        EXPECT_FALSE(filter->HasReception());
        EXPECT_FALSE(IsUdpPortBound(port));
        char refusal[ReceptionRefusalSize] = "";
        EXPECT_EQ(filter->GetRefusal(refusal, sizeof refusal), S_OK);
        EXPECT_EQ(std::string(refusal),
                  std::string("the server ") + text + " is no numeric IPv4 address");
        // The text is kept as given.
        char server[FilterProbe::AddressSize] = "";
        int readPort = 0;
        EXPECT_EQ(filter->GetServer(server, &readPort), S_OK);
        EXPECT_STREQ(server, text);
        EXPECT_EQ(readPort, port);
    }
}

} // namespace
