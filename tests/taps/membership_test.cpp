// The source filter's group membership on the two-interface wire: the join goes out of the
// chosen interface, a source-specific join that the platform refuses becomes an any-source one
// whose datagrams are checked by source, and a leave shows on the wire. UDP ports 24950-24979.
// A join as routed is left by its adapter's index, then by 0.0.0.0.
#include "Membership.h"
#include "TapWire.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::uint32_t Host(const char* dotted) {
    return ntohl(inet_addr(dotted));
}

std::string NextGroup() {
    static int next = 10;
    return "234.1.4." + std::to_string(next++);
}

class MembershipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wire.IsReachable()) << "tapwire does not answer: run under scripts/in-taps";
    }

    taps::TapWire wire;
};

TEST_F(MembershipTest, JoinsOnTheChosenInterfaceAndTakesTheChosenSource) {
    struct Case {
        const char* what;
        const char* interfaceAddress;
        const char* source; // "" every sender
        bool sourceSpecific;
        ReceptionJoin kind;
        const char* tap;
        const char* otherTap;
    };
    // Under Wine the source-specific join is refused: the source is checked instead.
    const Case cases[] = {
        {"first, every sender", taps::firstAddress, "", true, ReceptionJoinAnySource,
         taps::firstTap, taps::secondTap},
        {"second, one source", taps::secondAddress, "198.51.100.7", true,
         ReceptionJoinSourceChecked, taps::secondTap, taps::firstTap},
        {"first, source checked", taps::firstAddress, "192.0.2.7", false,
         ReceptionJoinSourceChecked, taps::firstTap, taps::secondTap},
    };
    int port = 24950;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string group = NextGroup();
        taps::BoundSocket sock(++port);
        Membership membership;
        const std::uint32_t source = c.source[0] ? Host(c.source) : 0;
        ASSERT_EQ(0, membership.Join(sock.Get(), Host(group.c_str()), source,
                                     Host(c.interfaceAddress), c.sourceSpecific));
        EXPECT_EQ(c.kind, membership.Kind());
        EXPECT_TRUE(wire.WaitForRecord(c.tap, "to-ex " + group, 3000));

        // The other interface's datagram and another sender's go first.
        const char* sender = c.source[0] ? c.source : "203.0.113.9";
        ASSERT_TRUE(wire.Send(c.otherTap, sender, 4000, group, port, "other wire"));
        ASSERT_TRUE(wire.Send(c.tap, "203.0.113.8", 4000, group, port, "other sender"));
        ASSERT_TRUE(wire.Send(c.tap, sender, 4000, group, port, "wanted"));
        std::string text;
        std::uint32_t from = 0;
        ASSERT_TRUE(sock.Receive(2000, &text, &from));
        // The platform passes every sender of the wire; the membership tells them apart.
        EXPECT_EQ("other sender", text);
        EXPECT_EQ(c.source[0] == '\0', membership.Accepts(from));
        ASSERT_TRUE(sock.Receive(2000, &text, &from));
        EXPECT_EQ("wanted", text);
        EXPECT_TRUE(membership.Accepts(from));

        EXPECT_EQ(0, membership.Leave());
        EXPECT_EQ(ReceptionJoinNone, membership.Kind());
        EXPECT_TRUE(wire.WaitForRecord(c.tap, "to-in " + group, 3000));
        EXPECT_FALSE(wire.LogMentions(c.otherTap, group));
        EXPECT_EQ(0, membership.Leave()); // nothing left to drop
    }
}

// Wine reads the request in Linux's order (tap_proof_test): with the source equal to the
// interface's own address the two fields agree in either order, so the platform makes the
// source-specific join and filters by itself.
TEST_F(MembershipTest, ASourceSpecificJoinThePlatformMakesIsLeftAsOne) {
    const std::string group = NextGroup();
    taps::BoundSocket sock(24965);
    Membership membership;
    ASSERT_EQ(0, membership.Join(sock.Get(), Host(group.c_str()), Host(taps::firstAddress),
                                 Host(taps::firstAddress)));
    EXPECT_EQ(ReceptionJoinSourceSpecific, membership.Kind());
    const std::string record = group + " " + taps::firstAddress;
    EXPECT_TRUE(wire.WaitForRecord(taps::firstTap, "allow " + record, 3000));

    ASSERT_TRUE(wire.Send(taps::firstTap, "203.0.113.8", 4000, group, 24965, "other sender"));
    ASSERT_TRUE(wire.Send(taps::firstTap, taps::firstAddress, 4000, group, 24965, "wanted"));
    std::string text;
    std::uint32_t from = 0;
    ASSERT_TRUE(sock.Receive(2000, &text, &from));
    EXPECT_EQ("wanted", text);
    EXPECT_TRUE(membership.Accepts(from));
    EXPECT_FALSE(membership.Accepts(Host("203.0.113.8")));

    EXPECT_EQ(0, membership.Leave());
    EXPECT_TRUE(wire.WaitForRecord(taps::firstTap, "block " + record, 3000));
    EXPECT_FALSE(wire.LogMentions(taps::secondTap, group));
}

// Whether the kernel holds a membership of group on any device (multicast here is routed to
// lo, which puts nothing on the wire).
bool KernelHasGroup(const std::string& group) {
    FILE* f = fopen("Z:\\proc\\net\\igmp", "r");
    if (!f)
        return false;
    char wanted[16];
    snprintf(wanted, sizeof wanted, "%08lX", static_cast<unsigned long>(inet_addr(group.c_str())));
    char line[256];
    bool found = false;
    while (fgets(line, sizeof line, f))
        found = found || std::string(line).find(wanted) != std::string::npos;
    fclose(f);
    return found;
}

// A join as routed is dropped first by the index of the adapter it was routed to (0.0.0.x);
// Wine hands that to Linux, which reads it as an address and refuses it, and the drop by
// 0.0.0.0 that follows leaves the group. Any index stands for the routed one here.
TEST_F(MembershipTest, ARoutedJoinIsLeftWhereTheIndexFormIsRefused) {
    for (unsigned long index : {1ul, 2ul, 0xFFFFFFul}) {
        SCOPED_TRACE(index);
        const std::string group = NextGroup();
        taps::BoundSocket sock(24975);
        Membership membership;
        ASSERT_EQ(0, membership.Join(sock.Get(), Host(group.c_str()), 0, 0, true, index));
        ASSERT_TRUE(KernelHasGroup(group));
        EXPECT_EQ(0, membership.Leave());
        EXPECT_FALSE(KernelHasGroup(group));
        // Left: a second leave has nothing to drop, and the group can be joined again.
        EXPECT_EQ(0, membership.Leave());
        EXPECT_EQ(0, membership.Join(sock.Get(), Host(group.c_str()), 0, 0, true, index));
        EXPECT_TRUE(KernelHasGroup(group));
        EXPECT_EQ(0, membership.Leave());
        EXPECT_FALSE(KernelHasGroup(group));
    }
}

TEST_F(MembershipTest, AJoinThatCannotBeMadeLeavesNoMembership) {
    struct Case {
        const char* what;
        const char* group;
        const char* interfaceAddress;
    };
    const Case cases[] = {
        {"no group", "10.1.1.1", taps::firstAddress},
        {"no such interface", "234.1.4.99", "203.0.113.5"},
    };
    taps::BoundSocket sock(24970);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Membership membership;
        EXPECT_NE(0, membership.Join(sock.Get(), Host(c.group), 0, Host(c.interfaceAddress)));
        EXPECT_EQ(ReceptionJoinNone, membership.Kind());
        EXPECT_EQ(0, membership.Leave());
    }
}

} // namespace
