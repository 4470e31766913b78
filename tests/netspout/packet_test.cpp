// Packet copies.
#include "CountedPacket.h"

#include <gtest/gtest.h>

#include <vector>

// Checks that a packet hands back exactly the bytes it was given, and defines the counter that
// queue_test.cpp reads to see packets freed.
std::atomic<int> CountedPacket::alive{0};

namespace {

TEST(Packet, CopiesItsBytesOutWhole) {
    const BYTE bytes[5] = {1, 2, 3, 4, 5};
    Packet packet(bytes, sizeof(bytes));
    EXPECT_EQ(packet.GetByteCount(), 5u);
    // The sixth byte is a guard: a copy running past five bytes would overwrite its 0xCC.
    BYTE out[6] = {0, 0, 0, 0, 0, 0xCC};
    EXPECT_EQ(packet.CopyTo(out), 5u);
    EXPECT_EQ(std::vector<BYTE>(out, out + 6), (std::vector<BYTE>{1, 2, 3, 4, 5, 0xCC}));
    EXPECT_EQ(packet.CopyTo(nullptr), 0u);
}

TEST(Packet, EmptyPacketCopiesNothing) {
    Packet empty(nullptr, 0);
    BYTE out = 0xCC;
    EXPECT_EQ(empty.GetByteCount(), 0u);
    EXPECT_EQ(empty.CopyTo(&out), 0u);
    EXPECT_EQ(out, 0xCC);
}

TEST(Packet, CopyRefusesNothingToCopy) {
    const BYTE bytes[3] = {7, 8, 9};
    // Unlike the constructor, Copy gives null for a zero or negative length.
    EXPECT_EQ(Packet::Copy(bytes, 0), nullptr);
    EXPECT_EQ(Packet::Copy(bytes, -1), nullptr);
    std::unique_ptr<Packet> copy = Packet::Copy(bytes, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetByteCount(), 3u);
}

} // namespace
