// The one-sender rule on made-up ticks: the locked sender's datagrams are its own, others'
// are foreign until it has been silent for a second, then the next one of the same kind of
// stream takes the lock; RTP streams from one socket are told apart by their SSRC (a new one
// after the silence is a restart); the same across the tick's wrap.
#include "OneSenderRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Verdict = OneSenderRule::Verdict;

SenderId Plain(std::uint32_t address, std::uint16_t port) {
    SenderId id;
    id.address = IpAddress::V4(address);
    id.port = port;
    return id;
}

SenderId Rtp(std::uint32_t address, std::uint16_t port, std::uint32_t ssrc) {
    SenderId id = Plain(address, port);
    id.hasSsrc = true;
    id.ssrc = ssrc;
    return id;
}

struct Step {
    std::uint32_t at;
    SenderId id;
    bool sameKind;
    Verdict verdict;
    std::uint16_t lockedPort; // the locked sender's port after the step
};

const std::uint32_t a = 0xC0000207; // 192.0.2.7
const std::uint32_t b = 0xC0000209; // 192.0.2.9
const std::uint32_t silence = OneSenderRule::SilenceMs;

void RunSteps(std::uint32_t base, const SenderId& first, const std::vector<Step>& steps) {
    OneSenderRule lock;
    EXPECT_EQ(Verdict::Own, lock.Judge(Plain(b, 1), false, base)); // nothing locked yet
    lock.Lock(first, base);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.at << " base " << base);
        EXPECT_EQ(s.verdict, lock.Judge(s.id, s.sameKind, base + s.at));
        EXPECT_EQ(s.lockedPort, lock.Sender().port);
    }
}

TEST(OneSenderRule, OthersAreForeignUntilTheLockedOneIsSilent) {
    const std::vector<Step> steps = {
        {20, Plain(a, 5000), true, Verdict::Own, 5000},
        {30, Plain(b, 5000), true, Verdict::Foreign, 5000}, // another address
        {40, Plain(a, 5002), true, Verdict::Foreign, 5000}, // another port of the same host
        {900, Plain(a, 5000), true, Verdict::Own, 5000},    // heard again: the silence starts anew
        {899 + silence, Plain(b, 5000), true, Verdict::Foreign, 5000},
        {900 + silence, Plain(b, 5000), false, Verdict::Foreign, 5000}, // another kind of stream
        {901 + silence, Plain(b, 5000), true, Verdict::Moved, 5000},    // silent for the whole time
        {910 + silence, Plain(b, 5000), false, Verdict::Own, 5000},
        {920 + silence, Plain(a, 5000), true, Verdict::Foreign, 5000}, // the old one is foreign now
        {930 + silence, Plain(b, 5000), true, Verdict::Own, 5000},
        // A restart on a new port, a few hundred milliseconds after the played one stopped.
        {1300 + silence, Plain(b, 5010), true, Verdict::Foreign, 5000},
        {930 + 2 * silence, Plain(b, 5010), true, Verdict::Moved, 5010},
    };
    for (std::uint32_t base : {0u, 0xFFFFFF00u}) // and across the wrap
        RunSteps(base, Plain(a, 5000), steps);
}

TEST(OneSenderRule, RtpStreamsOfOneSocketAreToldApartBySsrc) {
    const std::vector<Step> steps = {
        {20, Rtp(a, 5004, 0x1111), true, Verdict::Own, 5004},
        {30, Rtp(a, 5004, 0x2222), true, Verdict::Foreign, 5004},
        {40, Plain(a, 5004), false, Verdict::Own, 5004},          // a control packet: no SSRC
        {50, Rtp(b, 5004, 0x1111), true, Verdict::Foreign, 5004}, // the same SSRC elsewhere
        {50 + silence, Rtp(a, 5006, 0x3333), true, Verdict::Moved, 5006},
        {60 + silence, Rtp(a, 5004, 0x1111), true, Verdict::Foreign, 5006},
        // The same socket with a new SSRC once the old one is silent: a restart.
        {70 + 2 * silence, Rtp(a, 5006, 0x4444), true, Verdict::Moved, 5006},
        {80 + 2 * silence, Rtp(a, 5006, 0x3333), true, Verdict::Foreign, 5006},
    };
    RunSteps(0, Rtp(a, 5004, 0x1111), steps);
}

// A stream of about one datagram a second (8 kbit/s in 1024-byte datagrams) keeps its place
// between its datagrams: the silence is three of its spacings, never more than three seconds.
TEST(OneSenderRule, ASparseStreamKeepsItsPlaceBetweenItsDatagrams) {
    for (std::uint32_t spacing : {900u, 5000u}) {
        SCOPED_TRACE(spacing);
        OneSenderRule lock;
        lock.Lock(Plain(a, 5000), 0);
        std::uint32_t at = 0;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Verdict::Own, lock.Judge(Plain(a, 5000), true, at += spacing));
        const std::uint32_t silent = 3 * std::min(spacing, silence);
        EXPECT_EQ(silent, lock.Silence());
        EXPECT_EQ(Verdict::Foreign, lock.Judge(Plain(b, 5000), true, at + silent - 1));
        EXPECT_EQ(Verdict::Moved, lock.Judge(Plain(b, 5000), true, at + silent));
        // The new sender's pace is its own.
        EXPECT_EQ(silence, lock.Silence());
    }
}

TEST(OneSenderRule, FormatsAddressAndPort) {
    char text[22];
    FormatSender(Plain(0xFFFFFFFF, 65535), text, sizeof text);
    EXPECT_EQ(std::string("255.255.255.255:65535"), text);
    FormatSender(Plain(a, 5004), text, 8); // cut, never past the buffer
    EXPECT_EQ(std::string("192.0.2"), text);
}

SenderId Ipv6(const char* text, std::uint16_t port) {
    SenderId id;
    EXPECT_TRUE(ParseHost(text, std::string(text).size(), &id.address, nullptr)) << text;
    id.port = port;
    return id;
}

TEST(OneSenderRule, Ipv6SendersAreToldApartByAddressAndPort) {
    OneSenderRule lock;
    lock.Lock(Ipv6("2001:db8::7", 5000), 0);
    EXPECT_EQ(Verdict::Own, lock.Judge(Ipv6("2001:db8:0::7", 5000), true, 10));
    EXPECT_EQ(Verdict::Foreign, lock.Judge(Ipv6("2001:db8::8", 5000), true, 20));
    EXPECT_EQ(Verdict::Foreign, lock.Judge(Ipv6("2001:db8::7", 5001), true, 30));
    // An IPv4-mapped address is another host than the IPv4 one it maps.
    lock.Lock(Plain(a, 5000), 40);
    EXPECT_EQ(Verdict::Foreign, lock.Judge(Ipv6("::ffff:192.0.2.7", 5000), true, 50));
    char text[endpointTextSize];
    FormatSender(Ipv6("2001:db8::7", 65535), text, sizeof text);
    EXPECT_EQ(std::string("[2001:db8::7]:65535"), text);
}

} // namespace
