// The packets of whole frames that the pin queues for a Layer I or II stream: whatever the
// pieces the stream comes in, each packet ends where a frame ends and there are never more
// packets than frames, the bytes stay in order, and what cannot be walked frame by frame still
// goes on in packets of the longest length.
#include "FramePacker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames of header (four bytes) and length, each of its own bytes.
Bytes Frames(const Bytes& header, int length, int count) {
    Bytes es;
    for (int i = 0; i < count; ++i) {
        es.insert(es.end(), header.begin(), header.end());
        for (int k = 4; k < length; ++k)
            es.push_back(static_cast<std::uint8_t>((k * 7 + i) % 251));
    }
    return es;
}

std::vector<Bytes> Pack(const Bytes& stream, int piece, FramePacker& packer) {
    std::vector<Bytes> packets;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const int n = static_cast<int>(std::min<std::size_t>(piece, stream.size() - at));
        packer.Push(stream.data() + at, n, [&](const std::uint8_t* data, int length) {
            packets.emplace_back(data, data + length);
        });
    }
    return packets;
}

TEST(FramePacker, PacketsOfWholeFramesWhateverThePieces) {
    const struct {
        const char* name;
        Bytes header;
        int length;
    } streams[] = {
        {"LayerII192k", {0xFF, 0xFD, 0xA0, 0x04}, 626},
        {"LayerIII128k", {0xFF, 0xFB, 0x90, 0x44}, 417},
    };
    for (const auto& s : streams) {
        const Bytes es = Frames(s.header, s.length, 60);
        // VLC's transport stream gives about 1000 bytes a datagram; then small and odd pieces.
        for (const int piece : {1002, 46, 400, 1024, 1500, 7}) {
            SCOPED_TRACE(testing::Message() << s.name << " in pieces of " << piece);
            FramePacker packer;
            const std::vector<Bytes> packets = Pack(es, piece, packer);
            Bytes joined;
            for (const Bytes& p : packets) {
                EXPECT_LE(p.size(), static_cast<std::size_t>(FramePacker::MaxPacket));
                EXPECT_EQ(p.size() % s.length, 0u);
                joined.insert(joined.end(), p.begin(), p.end());
            }
            // The last frame completes with the stream's last byte.
            EXPECT_EQ(joined, es);
            EXPECT_EQ(packer.Held(), 0);
            EXPECT_LE(packets.size(), 60u);
        }
    }
}

TEST(FramePacker, WhatCannotBeWalkedGoesInLongestPackets) {
    // Junk first: it goes along with the frame after it.
    Bytes stream(100, 0x55);
    const Bytes frames = Frames({0xFF, 0xFD, 0xA0, 0x04}, 626, 3);
    stream.insert(stream.end(), frames.begin(), frames.end());
    FramePacker packer;
    std::vector<Bytes> packets = Pack(stream, 300, packer);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0].size(), 100u + 626u);

    // Frames longer than a packet (Layer II, 384 kbit/s at 32 kHz: 1728 bytes) and bytes with no
    // header at all are cut at the longest packet.
    for (const Bytes& s : {Frames({0xFF, 0xFD, 0xE8, 0x04}, 1728, 4), Bytes(5000, 0x00)}) {
        FramePacker cutter;
        packets = Pack(s, 1316, cutter);
        Bytes joined;
        for (const Bytes& p : packets) {
            EXPECT_LE(p.size(), static_cast<std::size_t>(FramePacker::MaxPacket));
            joined.insert(joined.end(), p.begin(), p.end());
        }
        EXPECT_EQ(joined.size() + cutter.Held(), s.size());
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), s.begin()));
    }
}

} // namespace
