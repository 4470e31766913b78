// The packets of whole frames that the pin queues for a Layer I or II stream: whatever the
// pieces the stream comes in, each packet holds whole frames and there are never more packets
// than frames; the bytes between frames that the next header does not confirm are dropped; and
// what cannot be walked frame by frame goes on as it came, in packets of the longest length.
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
            // The last frame waits for the header that would confirm it.
            EXPECT_EQ(joined, Bytes(es.begin(), es.end() - s.length));
            EXPECT_EQ(packer.Held(), s.length);
            EXPECT_LE(packets.size(), 60u);
        }
    }
}

TEST(FramePacker, BrokenFramesDroppedWhatCannotBeWalkedGoesOn) {
    // Junk, then a frame cut short by a lost datagram (the next frame's header comes early),
    // then whole frames: only these are packed.
    const Bytes frames = Frames({0xFF, 0xFD, 0xA0, 0x04}, 626, 4);
    Bytes stream(100, 0x55);
    stream.insert(stream.end(), frames.begin(), frames.begin() + 300);
    stream.insert(stream.end(), frames.begin() + 626, frames.end());
    FramePacker packer;
    std::vector<Bytes> packets = Pack(stream, 300, packer);
    Bytes joined;
    for (const Bytes& p : packets)
        joined.insert(joined.end(), p.begin(), p.end());
    EXPECT_EQ(joined, Bytes(frames.begin() + 626, frames.end() - 626));
    EXPECT_EQ(packer.Dropped(), 400);

    // Bytes with no header at all (free format would be the same) go on in longest packets.
    for (const Bytes& s : {Bytes(5000, 0x00)}) {
        FramePacker cutter;
        packets = Pack(s, 1316, cutter);
        joined.clear();
        for (const Bytes& p : packets) {
            EXPECT_LE(p.size(), static_cast<std::size_t>(FramePacker::MaxPacket));
            joined.insert(joined.end(), p.begin(), p.end());
        }
        EXPECT_EQ(joined.size() + cutter.Held(), s.size());
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), s.begin()));
    }
}

} // namespace
