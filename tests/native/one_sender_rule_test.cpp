// The one-sender rule on made-up ticks: the locked sender's datagrams are its own, others'
// are foreign until it has been silent for the given time, then the next one takes the lock;
// RTP streams from one socket are told apart by their SSRC; the same across the tick's wrap.
#include "OneSenderRule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Verdict = OneSenderRule::Verdict;

SenderId Plain(std::uint32_t address, std::uint16_t port) {
    SenderId id;
    id.address = address;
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
    Verdict verdict;
    std::uint16_t lockedPort; // the locked sender's port after the step
};

const std::uint32_t a = 0xC0000207; // 192.0.2.7
const std::uint32_t b = 0xC0000209; // 192.0.2.9
const std::uint32_t silence = 10000;

void RunSteps(std::uint32_t base, const SenderId& first, const std::vector<Step>& steps) {
    OneSenderRule lock;
    EXPECT_EQ(Verdict::Own, lock.Judge(Plain(b, 1), base, silence)); // nothing locked yet
    lock.Lock(first, base);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.at << " base " << base);
        EXPECT_EQ(s.verdict, lock.Judge(s.id, base + s.at, silence));
        EXPECT_EQ(s.lockedPort, lock.Sender().port);
    }
}

TEST(OneSenderRule, OthersAreForeignUntilTheLockedOneIsSilent) {
    const std::vector<Step> steps = {
        {20, Plain(a, 5000), Verdict::Own, 5000},
        {30, Plain(b, 5000), Verdict::Foreign, 5000}, // another address
        {40, Plain(a, 5002), Verdict::Foreign, 5000}, // another port of the same host
        {9000, Plain(a, 5000), Verdict::Own, 5000},   // heard again: the silence starts anew
        {18999, Plain(b, 5000), Verdict::Foreign, 5000},
        {19000, Plain(b, 5000), Verdict::Moved, 5000}, // silent for the whole time
        {19010, Plain(b, 5000), Verdict::Own, 5000},
        {19020, Plain(a, 5000), Verdict::Foreign, 5000}, // the old one is foreign now
    };
    for (std::uint32_t base : {0u, 0xFFFFF000u}) // and across the wrap
        RunSteps(base, Plain(a, 5000), steps);
}

TEST(OneSenderRule, RtpStreamsOfOneSocketAreToldApartBySsrc) {
    const std::vector<Step> steps = {
        {20, Rtp(a, 5004, 0x1111), Verdict::Own, 5004},
        {30, Rtp(a, 5004, 0x2222), Verdict::Foreign, 5004},
        {40, Plain(a, 5004), Verdict::Own, 5004},           // a control packet: no SSRC
        {50, Rtp(b, 5004, 0x1111), Verdict::Foreign, 5004}, // the same SSRC elsewhere
        {20050, Rtp(a, 5006, 0x3333), Verdict::Moved, 5006},
        {20060, Rtp(a, 5004, 0x1111), Verdict::Foreign, 5006},
    };
    RunSteps(0, Rtp(a, 5004, 0x1111), steps);
}

TEST(OneSenderRule, FormatsAddressAndPort) {
    char text[22];
    FormatSender(Plain(0xFFFFFFFF, 65535), text, sizeof text);
    EXPECT_EQ(std::string("255.255.255.255:65535"), text);
    FormatSender(Plain(a, 5004), text, 8); // cut, never past the buffer
    EXPECT_EQ(std::string("192.0.2"), text);
}

} // namespace
