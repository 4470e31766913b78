// The gathering of decoded PCM into blocks: whatever sizes the samples come in, the blocks
// carry the same bytes in the same order, each exactly PcmBlocks::blockFrames frames, and
// what is left over waits for the next sample until it is cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PcmBlocks.h"

namespace {

// Feeds the samples in turn, as OnSample does; answers the blocks completed, end to end.
std::vector<uint8_t> Feed(PcmBlocks& blocks, const std::vector<uint8_t>& stream,
                          const std::vector<int>& sampleSizes, int& blockCount) {
    std::vector<uint8_t> out;
    size_t at = 0;
    for (int size : sampleSizes) {
        const uint8_t* data = stream.data() + at;
        int length = size;
        at += static_cast<size_t>(size);
        while (length > 0) {
            int taken = blocks.Take(data, length);
            EXPECT_GT(taken, 0);
            if (taken <= 0)
                break;
            data += taken;
            length -= taken;
            if (blocks.Full()) {
                out.insert(out.end(), blocks.Block(), blocks.Block() + blocks.BlockBytes());
                ++blockCount;
                blocks.Clear();
            }
        }
    }
    return out;
}

std::vector<uint8_t> Counting(size_t n, uint8_t from) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(from + i * 7 + i / 251);
    return v;
}

TEST(PcmBlocks, SamplesOfAnySizeComeOutAsWholeBlocksInOrder) {
    struct Case {
        int frameBytes;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {4, {9216, 13824, 9216}},      // two and three MP3 frames of 16-bit stereo
        {4, {1000, 1304, 0, 5000, 3}}, // edges inside blocks, an empty sample, a part frame
        {2, {1152, 1151, 1, 4000}},    // mono: blocks of 1152 bytes
        {4, {2303}},                   // less than one block: nothing yet
        {6, {1020, 1020, 7000, 5}},    // 24-bit stereo in whole-frame pieces, then any
        {3, {1000, 2456}},             // 24-bit mono
    };
    for (const Case& c : cases) {
        PcmBlocks blocks;
        ASSERT_TRUE(blocks.SetFrameBytes(c.frameBytes));
        ASSERT_EQ(blocks.BlockBytes(), PcmBlocks::blockFrames * c.frameBytes);
        size_t total = 0;
        for (int size : c.sizes)
            total += static_cast<size_t>(size);
        std::vector<uint8_t> stream = Counting(total, 1);
        int count = 0;
        std::vector<uint8_t> out = Feed(blocks, stream, c.sizes, count);
        const size_t whole = total / static_cast<size_t>(blocks.BlockBytes());
        EXPECT_EQ(static_cast<size_t>(count), whole);
        ASSERT_EQ(out.size(), whole * static_cast<size_t>(blocks.BlockBytes()));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), stream.begin())) << "the same bytes";
    }
}

// A remainder waits for the next sample; after Clear (the graph stopped) the next block
// holds only what came after.
TEST(PcmBlocks, ARemainderWaitsAndClearDropsIt) {
    PcmBlocks blocks;
    ASSERT_TRUE(blocks.SetFrameBytes(4));
    std::vector<uint8_t> first = Counting(3000, 1), second = Counting(3000, 100);
    int count = 0;
    std::vector<uint8_t> out = Feed(blocks, first, {3000}, count);
    ASSERT_EQ(count, 1);
    blocks.Clear();
    count = 0;
    out = Feed(blocks, second, {3000}, count);
    ASSERT_EQ(count, 1);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), second.begin())) << "nothing from before";

    // Without Clear, the remainder leads the next block.
    PcmBlocks carried;
    ASSERT_TRUE(carried.SetFrameBytes(4));
    count = 0;
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    out = Feed(carried, both, {3000, 3000}, count);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), both.begin()));
}

TEST(PcmBlocks, RefusesFramesItHasNoRoomFor) {
    for (int bytes : {0, -4, 7, 8, 12}) {
        PcmBlocks blocks;
        EXPECT_FALSE(blocks.SetFrameBytes(bytes)) << bytes;
        uint8_t data[16] = {};
        EXPECT_EQ(blocks.Take(data, sizeof data), 0) << bytes;
        EXPECT_FALSE(blocks.Full());
    }
    PcmBlocks blocks;
    EXPECT_TRUE(blocks.SetFrameBytes(1)); // 8-bit mono
    EXPECT_EQ(blocks.BlockBytes(), PcmBlocks::blockFrames);
    // A block and what a DSP may make of it fit in the buffer, within one Write.
    EXPECT_GE(PcmBlocks::capacityBytes, 2 * PcmBlocks::blockFrames * PcmBlocks::maxFrameBytes);
    EXPECT_LE(2 * PcmBlocks::blockFrames * PcmBlocks::maxFrameBytes, 8192);
}

} // namespace
