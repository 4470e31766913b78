// The order's origins: one number per sender (address of either family and port), the same
// each time, the sender given back for it; a table of the senders used last, so that a sender
// not used while SenderOrigins::Size others were is forgotten.
#include "SenderOrigins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

SenderId V4(std::uint32_t address, std::uint16_t port) {
    SenderId id;
    id.address = IpAddress::V4(address);
    id.port = port;
    return id;
}

SenderId V6(std::uint8_t last, std::uint16_t port) {
    SenderId id;
    id.address.family = IpFamily::V6;
    id.address.bytes[0] = 0xFD;
    id.address.bytes[15] = last;
    id.port = port;
    return id;
}

bool Same(const SenderId& a, const SenderId& b) {
    return a.address == b.address && a.port == b.port;
}

TEST(SenderOrigins, EachSenderHasItsOwnNumberAndIsGivenBack) {
    SenderOrigins origins;
    const SenderId senders[] = {V4(0xC0000209, 5000), V4(0xC0000209, 5001), V4(0xC000020A, 5000),
                                V6(9, 5000), V6(10, 5000)};
    std::set<std::uint64_t> numbers;
    for (const SenderId& s : senders)
        numbers.insert(origins.OriginOf(s));
    EXPECT_EQ(numbers.size(), std::size(senders));
    for (const SenderId& s : senders) {
        const std::uint64_t origin = origins.OriginOf(s);
        EXPECT_EQ(numbers.count(origin), 1u);
        EXPECT_TRUE(Same(origins.SenderOf(origin), s));
    }
    // The SSRC is the order's to tell apart, not the table's.
    SenderId withSsrc = senders[0];
    withSsrc.hasSsrc = true;
    withSsrc.ssrc = 7;
    EXPECT_EQ(origins.OriginOf(withSsrc), origins.OriginOf(senders[0]));
}

TEST(SenderOrigins, TheSenderUsedLeastLatelyIsForgottenFirst) {
    SenderOrigins origins;
    const std::uint64_t kept = origins.OriginOf(V4(1, 1));
    const std::uint64_t dropped = origins.OriginOf(V4(2, 2));
    for (int i = 0; i < SenderOrigins::Size - 1; ++i) {
        origins.OriginOf(V4(1, 1));
        origins.OriginOf(V4(100 + i, 3));
    }
    EXPECT_TRUE(Same(origins.SenderOf(kept), V4(1, 1)));
    EXPECT_EQ(origins.SenderOf(dropped).address.family, IpFamily::None);
    // Come again, it has a new number.
    EXPECT_NE(origins.OriginOf(V4(2, 2)), dropped);
}

} // namespace
