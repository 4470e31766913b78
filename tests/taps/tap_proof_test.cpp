// The two-interface topology of scripts/in-taps, with plain Winsock under Wine: a join on one
// interface's address takes the datagrams that arrive over that interface only, the IGMP
// reports leave by that interface only, and what the platform makes of a source-specific join.
// UDP ports 24910-24949. The stack's memberships are read from /proc/net/igmp.
#include "TapWire.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using taps::firstAddress;
using taps::firstTap;
using taps::secondAddress;
using taps::secondTap;

// Every case has a group of its own: the stack repeats each report a while after the change,
// so a group that an earlier case used may still show in a log.
std::string NextGroup() {
    static int next = 10;
    return "234.1.3." + std::to_string(next++);
}

// option: IP_ADD_MEMBERSHIP or IP_DROP_MEMBERSHIP.
bool SetMembership(SOCKET sock, int option, const std::string& group,
                   const char* interfaceAddress) {
    ip_mreq request = {};
    request.imr_multiaddr.s_addr = inet_addr(group.c_str());
    request.imr_interface.s_addr = inet_addr(interfaceAddress);
    return setsockopt(sock, IPPROTO_IP, option, reinterpret_cast<const char*>(&request),
                      sizeof request) == 0;
}

bool Join(SOCKET sock, const std::string& group, const char* interfaceAddress) {
    return SetMembership(sock, IP_ADD_MEMBERSHIP, group, interfaceAddress);
}

bool Drop(SOCKET sock, const std::string& group, const char* interfaceAddress) {
    return SetMembership(sock, IP_DROP_MEMBERSHIP, group, interfaceAddress);
}

// Windows' layout of the source-specific request (multiaddr, sourceaddr, interface) filled as
// given; the platform's own Winsock reads it in that order.
int JoinSource(SOCKET sock, const std::string& group, const char* source,
               const char* interfaceAddress) {
    ip_mreq_source request = {};
    request.imr_multiaddr.s_addr = inet_addr(group.c_str());
    request.imr_sourceaddr.s_addr = inet_addr(source);
    request.imr_interface.s_addr = inet_addr(interfaceAddress);
    if (setsockopt(sock, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP,
                   reinterpret_cast<const char*>(&request), sizeof request) == 0)
        return 0;
    return WSAGetLastError();
}

class TapProofTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Outside scripts/in-taps there is no wire: that is a failure, not a skip.
        ASSERT_TRUE(wire.IsReachable()) << "tapwire does not answer: run under scripts/in-taps";
        ASSERT_TRUE(wire.Clear());
    }

    taps::TapWire wire;
    const std::string group = NextGroup();
};

TEST_F(TapProofTest, AJoinOnAnInterfaceTakesOnlyThatInterfacesDatagrams) {
    struct Case {
        const char* interfaceAddress;
        const char* joinedTap;
        const char* joinedSender;
        const char* otherTap;
        const char* otherSender;
    };
    const Case cases[] = {
        {firstAddress, firstTap, "192.0.2.50", secondTap, "198.51.100.50"},
        {secondAddress, secondTap, "198.51.100.50", firstTap, "192.0.2.50"},
    };
    int port = 24910;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaceAddress);
        const std::string group = NextGroup();
        taps::BoundSocket sock(++port);
        ASSERT_NE(INVALID_SOCKET, sock.Get());
        ASSERT_TRUE(Join(sock.Get(), group, c.interfaceAddress)) << WSAGetLastError();
        EXPECT_TRUE(wire.WaitForRecord(c.joinedTap, "to-ex " + group, 3000));

        // The other interface's datagram goes first: had it been taken, it would come first.
        ASSERT_TRUE(wire.Send(c.otherTap, c.otherSender, 4000, group, port, "other"));
        ASSERT_TRUE(wire.Send(c.joinedTap, c.joinedSender, 4000, group, port, "joined"));
        std::string text, source;
        ASSERT_TRUE(sock.Receive(2000, &text, &source));
        EXPECT_EQ("joined", text);
        EXPECT_EQ(c.joinedSender, source);
        EXPECT_FALSE(sock.Receive(300, &text, &source)) << "also took " << text;

        ASSERT_TRUE(Drop(sock.Get(), group, c.interfaceAddress));
        EXPECT_TRUE(wire.WaitForRecord(c.joinedTap, "to-in " + group, 3000));
        EXPECT_FALSE(wire.LogMentions(c.otherTap, group));
    }
}

bool Holds(const std::vector<std::string>& groups, const std::string& group) {
    for (const std::string& g : groups)
        if (g == group)
            return true;
    return false;
}

TEST_F(TapProofTest, LeavingAndJoiningAgainShowsOnTheWireAndInTheStack) {
    // What a watchdog's re-join looks like from outside: a leave and a new join on the same
    // interface, and the membership held again afterwards.
    taps::BoundSocket sock(24915);
    ASSERT_NE(INVALID_SOCKET, sock.Get());
    ASSERT_TRUE(Join(sock.Get(), group, firstAddress));
    ASSERT_TRUE(wire.WaitForRecord(firstTap, "to-ex " + group, 3000));
    EXPECT_TRUE(Holds(taps::JoinedGroups(firstTap), group));
    EXPECT_FALSE(Holds(taps::JoinedGroups(secondTap), group));
    ASSERT_TRUE(wire.Clear());

    ASSERT_TRUE(Drop(sock.Get(), group, firstAddress));
    EXPECT_FALSE(Holds(taps::JoinedGroups(firstTap), group));
    // A join within the same moment as the leave cancels the leave's pending report: the
    // wire then shows no leave at all. A short pause lets the leave go out first.
    Sleep(100);
    ASSERT_TRUE(Join(sock.Get(), group, firstAddress));
    EXPECT_TRUE(Holds(taps::JoinedGroups(firstTap), group));
    ASSERT_TRUE(wire.WaitForRecord(firstTap, "to-in " + group, 3000));
    ASSERT_TRUE(wire.WaitForRecord(firstTap, "to-ex " + group, 3000));
    std::vector<std::string> log = wire.Log(firstTap);
    size_t leaveAt = 0;
    while (leaveAt < log.size() && log[leaveAt] != "to-in " + group)
        ++leaveAt;
    bool joinedAfter = false;
    for (size_t i = leaveAt; i < log.size(); ++i)
        joinedAfter = joinedAfter || log[i] == "to-ex " + group;
    EXPECT_TRUE(joinedAfter) << "the join again must follow the leave";
    EXPECT_FALSE(wire.LogMentions(secondTap, group));

    ASSERT_TRUE(wire.Send(firstTap, "192.0.2.50", 4000, group, 24915, "again"));
    std::string text, source;
    ASSERT_TRUE(sock.Receive(2000, &text, &source));
    EXPECT_EQ("again", text);
}

TEST_F(TapProofTest, AJoinAsRoutedFollowsTheGroupsRouteAndTakesNeitherInterface) {
    // in-taps routes multicast to lo: the join on 0.0.0.0 is lo's, no TAP hears of it.
    taps::BoundSocket sock(24920);
    ASSERT_NE(INVALID_SOCKET, sock.Get());
    ASSERT_TRUE(Join(sock.Get(), group, "0.0.0.0"));
    ASSERT_TRUE(wire.Send(firstTap, "192.0.2.50", 4000, group, 24920, "first"));
    ASSERT_TRUE(wire.Send(secondTap, "198.51.100.50", 4000, group, 24920, "second"));
    std::string text, source;
    EXPECT_FALSE(sock.Receive(500, &text, &source)) << "took " << text;
    EXPECT_TRUE(Holds(taps::JoinedGroups("lo"), group));
    EXPECT_FALSE(wire.LogMentions(firstTap, group));
    EXPECT_FALSE(wire.LogMentions(secondTap, group));
}

TEST_F(TapProofTest, AnAnySourceJoinReportsEachDatagramsOwnSource) {
    // What a source check in the receiver relies on: two senders on the same group and wire,
    // each datagram with its own source address.
    taps::BoundSocket sock(24925);
    ASSERT_NE(INVALID_SOCKET, sock.Get());
    ASSERT_TRUE(Join(sock.Get(), group, firstAddress));
    ASSERT_TRUE(wire.WaitForRecord(firstTap, "to-ex " + group, 3000));
    ASSERT_TRUE(wire.Send(firstTap, "192.0.2.8", 4000, group, 24925, "other"));
    ASSERT_TRUE(wire.Send(firstTap, "192.0.2.7", 4000, group, 24925, "wanted"));
    // A source that is on no local network arrives too (the namespace has no reverse-path
    // filter).
    ASSERT_TRUE(wire.Send(firstTap, "203.0.113.9", 4000, group, 24925, "far"));
    const char* expected[][2] = {
        {"other", "192.0.2.8"}, {"wanted", "192.0.2.7"}, {"far", "203.0.113.9"}};
    for (const auto& e : expected) {
        std::string text, source;
        ASSERT_TRUE(sock.Receive(2000, &text, &source)) << e[0];
        EXPECT_EQ(e[0], text);
        EXPECT_EQ(e[1], source);
    }
}

// Wine 8 hands the request to Linux as it is, and Linux's ip_mreq_source is ordered
// (multiaddr, interface, sourceaddr): it reads the source as the interface to join on. A
// source that is no local address is then no interface, and the join fails with WSAEINVAL,
// nothing joined. So under Wine a source-specific reception must take the fallback: an
// any-source join and the source checked on each datagram. On Windows the join succeeds and
// filters; should a Wine version do so too, this test says so.
TEST_F(TapProofTest, TheSourceSpecificJoinIsRefusedUnderWine) {
    taps::BoundSocket sock(24930);
    ASSERT_NE(INVALID_SOCKET, sock.Get());
    EXPECT_EQ(WSAEINVAL, JoinSource(sock.Get(), group, "192.0.2.7", firstAddress))
        << "the platform now takes source-specific joins: the fallback is no longer the path "
           "that runs here";
    EXPECT_EQ(WSAEINVAL, JoinSource(sock.Get(), group, "192.0.2.7", "0.0.0.0"));
    ASSERT_TRUE(wire.Send(firstTap, "192.0.2.7", 4000, group, 24930, "source"));
    std::string text, source;
    EXPECT_FALSE(sock.Receive(300, &text, &source)) << "took " << text;
    EXPECT_FALSE(wire.LogMentions(firstTap, group));
    EXPECT_FALSE(wire.LogMentions(secondTap, group));
}

// The hazard of the same reading: a source that is one of the machine's own addresses is
// taken for the interface, and the interface (0.0.0.0 for "as routed") for the source. The
// join succeeds, on the source's device, for datagrams from 0.0.0.0: nothing ever arrives.
TEST_F(TapProofTest, ALocalSourceIsJoinedWithTheRolesSwappedAndTakesNothing) {
    taps::BoundSocket sock(24940);
    ASSERT_NE(INVALID_SOCKET, sock.Get());
    ASSERT_EQ(0, JoinSource(sock.Get(), group, firstAddress, "0.0.0.0"));
    EXPECT_TRUE(wire.WaitForRecord(firstTap, "allow " + group + " 0.0.0.0", 3000));
    ASSERT_TRUE(wire.Send(firstTap, "192.0.2.50", 4000, group, 24940, "any"));
    std::string text, source;
    EXPECT_FALSE(sock.Receive(300, &text, &source)) << "took " << text;
    EXPECT_FALSE(wire.LogMentions(secondTap, group));
}

// The same request with source and interface swapped is what Linux reads in Windows' order:
// it joins for the source on the interface, and only that source's datagrams arrive. This
// shows the wire and the platform's source filtering work once the request reaches the stack
// right; a receiver must not rely on it (on Windows this order means the opposite).
TEST_F(TapProofTest, SwappedFieldsReachTheStackAsASourceSpecificJoin) {
    taps::BoundSocket sock(24935);
    ASSERT_NE(INVALID_SOCKET, sock.Get());
    ASSERT_EQ(0, JoinSource(sock.Get(), group, firstAddress, "192.0.2.7"));
    EXPECT_TRUE(wire.WaitForRecord(firstTap, "allow " + group + " 192.0.2.7", 3000));
    ASSERT_TRUE(wire.Send(firstTap, "192.0.2.8", 4000, group, 24935, "other"));
    ASSERT_TRUE(wire.Send(secondTap, "192.0.2.7", 4000, group, 24935, "other wire"));
    ASSERT_TRUE(wire.Send(firstTap, "192.0.2.7", 4000, group, 24935, "source"));
    std::string text, source;
    ASSERT_TRUE(sock.Receive(2000, &text, &source));
    EXPECT_EQ("source", text);
    EXPECT_EQ("192.0.2.7", source);
    EXPECT_FALSE(sock.Receive(300, &text, &source)) << "also took " << text;
    EXPECT_FALSE(wire.LogMentions(secondTap, group));
}

} // namespace
