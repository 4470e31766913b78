// Packet copies and the PacketArray's growth, shrink and ownership rules.
#include "CountedPacket.h"
#include "PacketArray.h"

#include <gtest/gtest.h>

#include <vector>

std::atomic<int> CountedPacket::alive{0};

namespace {

TEST(Packet, CopiesItsBytesOutWhole) {
    const BYTE bytes[5] = {1, 2, 3, 4, 5};
    Packet packet(bytes, sizeof(bytes));
    EXPECT_EQ(packet.GetByteCount(), 5u);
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

TEST(PacketArray, GrowsByAQuarterAndShrinksToTheCountWithAFloor) {
    PacketArray array;
    EXPECT_EQ(array.GetCapacity(), 512);
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(array.Append(Tagged(static_cast<BYTE>(i))));
    EXPECT_EQ(array.GetCount(), 600);
    EXPECT_EQ(array.GetCapacity(), 640);

    delete array.RemoveAt(0);
    EXPECT_EQ(array.GetCount(), 599);
    EXPECT_EQ(array.GetCapacity(), 599);
    EXPECT_EQ(TagOf(array.At(0)), 1); // later entries shifted down

    while (array.GetCount() > 64)
        delete array.RemoveAt(array.GetCount() - 1);
    EXPECT_EQ(array.GetCapacity(), 64);
    delete array.RemoveAt(10);
    EXPECT_EQ(array.GetCount(), 63);
    EXPECT_EQ(array.GetCapacity(), 64);

    // From the floor it grows again by quarters.
    ASSERT_TRUE(array.Append(Tagged(1)));
    EXPECT_EQ(array.GetCapacity(), 64);
    ASSERT_TRUE(array.Append(Tagged(2)));
    EXPECT_EQ(array.GetCapacity(), 80);
}

TEST(PacketArray, RemovesAGivenPointerAndIgnoresAbsentOnes) {
    PacketArray array;
    CountedPacket* a = Tagged(1);
    CountedPacket* b = Tagged(2);
    CountedPacket c(nullptr, 0);
    array.Append(a);
    array.Append(b);
    EXPECT_FALSE(array.Remove(&c));
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_TRUE(array.Remove(a));
    delete a;
    EXPECT_EQ(array.GetCount(), 1);
    EXPECT_EQ(array.At(0), b);
    EXPECT_EQ(array.RemoveAt(5), nullptr);
    EXPECT_EQ(array.RemoveAt(-1), nullptr);
    EXPECT_EQ(array.At(1), nullptr);
}

TEST(PacketArray, DestructionFreesEveryPacketStillHeld) {
    const int before = CountedPacket::alive;
    {
        PacketArray array;
        for (int i = 0; i < 100; ++i)
            array.Append(Tagged(static_cast<BYTE>(i)));
        EXPECT_EQ(CountedPacket::alive, before + 100);
    }
    EXPECT_EQ(CountedPacket::alive, before);
}

} // namespace
