// The address type as tables: host texts of both families read (and refused with their
// reason), RFC 5952's text written, and the ranges that decide joins and zones.
#include "IpAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Text(const IpAddress& address) {
    char text[ipTextSize];
    FormatIp(address, text, sizeof text);
    return text;
}

IpAddress Host(const char* text) {
    IpAddress address;
    HostFault fault = HostFault::None;
    EXPECT_TRUE(ParseHost(text, std::strlen(text), &address, &fault)) << text;
    return address;
}

TEST(IpAddress, HostTextsAreReadAndWrittenInTheirCanonicalForm) {
    struct Case {
        const char* text;
        IpFamily family;
        const char* canonical; // RFC 5952 (a dotted quad as it is)
        std::uint32_t zone;
    };
    const Case cases[] = {
        {"192.0.2.1", IpFamily::V4, "192.0.2.1", 0},
        {"001.002.003.004", IpFamily::V4, "1.2.3.4", 0},
        {"::", IpFamily::V6, "::", 0},
        {"::1", IpFamily::V6, "::1", 0},
        {"[::1]", IpFamily::V6, "::1", 0},
        {"ff15::1", IpFamily::V6, "ff15::1", 0},
        {"[FF15:0:0:0:0:0:0:1]", IpFamily::V6, "ff15::1", 0},
        {"2001:0db8:0000:0000:0000:0000:0002:0001", IpFamily::V6, "2001:db8::2:1", 0},
        // A single zero group is not shortened; of two equal runs the first is.
        {"2001:db8:0:1:1:1:1:1", IpFamily::V6, "2001:db8:0:1:1:1:1:1", 0},
        {"2001:0:0:1:0:0:0:1", IpFamily::V6, "2001:0:0:1::1", 0},
        {"2001:db8:0:0:1:0:0:1", IpFamily::V6, "2001:db8::1:0:0:1", 0},
        {"1::", IpFamily::V6, "1::", 0},
        {"1:2:3:4:5:6:7:8", IpFamily::V6, "1:2:3:4:5:6:7:8", 0},
        {"1:2:3:4:5:6:7::", IpFamily::V6, "1:2:3:4:5:6:7:0", 0},
        {"::ffff:192.0.2.1", IpFamily::V6, "::ffff:192.0.2.1", 0},
        {"::ffff:c000:201", IpFamily::V6, "::ffff:192.0.2.1", 0},
        {"64:ff9b::192.0.2.1", IpFamily::V6, "64:ff9b::c000:201", 0},
        {"fe80::1%2", IpFamily::V6, "fe80::1%2", 2},
        {"[fe80::1%252]", IpFamily::V6, "fe80::1%2", 2},
        {"[ff02::1%25]", IpFamily::V6, "ff02::1%25", 25},
        {"[ff02::1%7]", IpFamily::V6, "ff02::1%7", 7},
        {"fe80::1%252", IpFamily::V6, "fe80::1%252", 252},
        {"[fe80::1%25252]", IpFamily::V6, "fe80::1%252", 252},
        {"ff12::7%4294967295", IpFamily::V6, "ff12::7%4294967295", 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const IpAddress address = Host(c.text);
        EXPECT_EQ(c.family, address.family);
        EXPECT_EQ(c.canonical, Text(address));
        EXPECT_EQ(c.zone, address.zone);
        // What is written reads back as the same address, bare and bracketed.
        EXPECT_EQ(address, Host(Text(address).c_str()));
        char host[hostTextSize];
        FormatHost(address, host, sizeof host);
        EXPECT_EQ(address, Host(host));
    }
}

TEST(IpAddress, MalformedHostTextsAreRefusedWithTheirReason) {
    struct Case {
        const char* text;
        HostFault fault;
    };
    const Case cases[] = {
        {"", HostFault::Empty},
        {"[ff15::1", HostFault::UnclosedBracket},
        {"[", HostFault::UnclosedBracket},
        {"[ff15::1]x", HostFault::AfterBracket},
        {"[ff15::1]]", HostFault::AfterBracket},
        {"[192.0.2.1]", HostFault::NotAnAddress},
        {"[]", HostFault::NotAnAddress},
        {"1.2.3", HostFault::NotAnAddress},
        {"256.1.1.1", HostFault::NotAnAddress},
        {"group.example", HostFault::NotAnAddress},
        {":", HostFault::NotAnAddress},
        {":::", HostFault::NotAnAddress},
        {":1::2", HostFault::NotAnAddress},
        {"1:", HostFault::NotAnAddress},
        {"1::2::3", HostFault::NotAnAddress},
        {"1:2:3:4:5:6:7", HostFault::NotAnAddress},
        {"1:2:3:4:5:6:7:8:9", HostFault::NotAnAddress},
        {"1:2:3:4:5:6:7:8::", HostFault::NotAnAddress},
        {"12345::1", HostFault::NotAnAddress},
        {"g::1", HostFault::NotAnAddress},
        {"::1.2.3.4:5", HostFault::NotAnAddress},
        {"1:2:3:4:5:6:7:1.2.3.4", HostFault::NotAnAddress},
        {"::ffff:1.2.3", HostFault::NotAnAddress},
        {"fe80::1%", HostFault::BadZone},
        {"fe80::1%eth0", HostFault::BadZone},
        {"fe80::1%02", HostFault::BadZone},
        {"fe80::1%0", HostFault::BadZone},
        {"fe80::1%4294967296", HostFault::BadZone},
        {"[fe80::1%25]x", HostFault::AfterBracket},
        {"ff15::1%2", HostFault::ZoneNotLinkScoped},
        {"[2001:db8::1%252]", HostFault::ZoneNotLinkScoped},
        {"192.0.2.1%2", HostFault::NotAnAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IpAddress address = IpAddress::V4(0x01020304);
        HostFault fault = HostFault::None;
        EXPECT_FALSE(ParseHost(c.text, std::strlen(c.text), &address, &fault));
        EXPECT_EQ(c.fault, fault);
        EXPECT_STRNE("", HostFaultText(fault));
        EXPECT_EQ(IpAddress::V4(0x01020304), address); // untouched
    }
}

TEST(IpAddress, RangesDecideGroupsHostsAndZones) {
    struct Case {
        const char* text;
        bool multicast, unicastHost, linkScoped, sourceSpecific;
    };
    const Case cases[] = {
        {"0.0.0.0", false, false, false, false},
        {"192.0.2.1", false, true, false, false},
        {"234.1.1.2", true, false, false, false},
        {"232.1.1.1", true, false, false, true},
        {"255.255.255.255", false, false, false, false},
        {"::", false, false, false, false},
        {"::1", false, true, false, false},
        {"2001:db8::1", false, true, false, false},
        {"fe80::1", false, true, true, false},
        {"febf::1", false, true, true, false},
        {"fec0::1", false, true, false, false},
        {"ff15::1", true, false, false, false},
        {"ff02::1", true, false, true, false},
        {"ff11::1", true, false, true, false},
        {"ff35::1", true, false, false, true},
        {"ff3e::8000:1", true, false, false, true},
        {"ff3e:40:2001:db8::1", true, false, false, false}, // unicast-prefix-based, not SSM
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const IpAddress address = Host(c.text);
        EXPECT_EQ(c.multicast, IsMulticast(address));
        EXPECT_EQ(c.unicastHost, IsUnicastHost(address));
        EXPECT_EQ(c.linkScoped, IsLinkScoped(address));
        EXPECT_EQ(c.sourceSpecific, IsSourceSpecificGroup(address));
    }
    EXPECT_FALSE(IsMulticast(IpAddress()));
    EXPECT_FALSE(IsUnicastHost(IpAddress()));
}

TEST(IpAddress, HostsAndEndpointsAreWrittenAsAddressesNameThem) {
    char text[endpointTextSize];
    FormatEndpoint(Host("192.0.2.7"), 5004, text, sizeof text);
    EXPECT_STREQ("192.0.2.7:5004", text);
    FormatEndpoint(Host("2001:db8::7"), 65535, text, sizeof text);
    EXPECT_STREQ("[2001:db8::7]:65535", text);
    FormatHost(Host("ff15::1"), text, sizeof text);
    EXPECT_STREQ("[ff15::1]", text);
    FormatHost(Host("234.1.1.2"), text, sizeof text);
    EXPECT_STREQ("234.1.1.2", text);
    FormatHost(Host("fe80::1%25"), text, sizeof text);
    EXPECT_STREQ("[fe80::1%2525]", text);
    FormatEndpoint(Host("fe80::1%3"), 5004, text, sizeof text);
    EXPECT_STREQ("[fe80::1%3]:5004", text);
    // The longest texts fit the sizes the header names.
    const char* longest = "[fe80:1111:2222:3333:4444:5555:6666:7777%4294967295]";
    FormatEndpoint(Host(longest), 65535, text, sizeof text);
    EXPECT_EQ(std::string(longest) + ":65535", text);
    EXPECT_LT(std::strlen(longest) - 2, ipTextSize);
    // A cut text stays terminated.
    char small[6];
    EXPECT_EQ(5u, FormatIp(Host("2001:db8::7"), small, sizeof small));
    EXPECT_STREQ("2001:", small);
}

TEST(IpAddress, SameHostIgnoresTheZoneAndTheFamilyCounts) {
    EXPECT_TRUE(Host("fe80::1%2").SameHost(Host("fe80::1")));
    EXPECT_NE(Host("fe80::1%2"), Host("fe80::1"));
    EXPECT_FALSE(Host("::ffff:192.0.2.1").SameHost(Host("192.0.2.1")));
    EXPECT_EQ(0x0a000001u, IpAddress::V4(0x0a000001u).V4Value());
    EXPECT_EQ(0u, Host("::1").V4Value());
}

} // namespace
