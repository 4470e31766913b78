// Gathers decoded PCM, whatever the sizes of the samples it comes in, into blocks of exactly
// blockFrames sample frames: the size a visualisation feed reads and well inside what an
// output takes per Write. Plain C++ on bytes, so it can be exercised without Windows.
#pragma once

#include <cstddef>
#include <cstdint>

class PcmBlocks {
public:
    static constexpr int blockFrames = 576;
    // 24-bit stereo, the most the sink hands on (an MP3 decoder gives 16-bit stereo at most).
    static constexpr int maxFrameBytes = 6;
    // A block and what a DSP may make of it: up to twice its frames.
    static constexpr int capacityBytes = 2 * blockFrames * maxFrameBytes;

    // Starts over with frames of frameBytes bytes; false (and no blocks) for a frame size of
    // 0 or more than maxFrameBytes.
    bool SetFrameBytes(int frameBytes);
    int FrameBytes() const { return frameBytes; }
    int BlockBytes() const { return blockFrames * frameBytes; }

    // Copies from data what the current block still lacks, at most length bytes, and answers
    // the bytes taken.
    int Take(const std::uint8_t* data, int length);
    bool Full() const { return frameBytes > 0 && filled == BlockBytes(); }
    // The block; capacityBytes long, so a DSP can lengthen it in place.
    std::uint8_t* Block() { return bytes; }
    // Drops what was gathered: the next Take begins a new block.
    void Clear() { filled = 0; }

private:
    int frameBytes = 0;
    int filled = 0;
    alignas(4) std::uint8_t bytes[capacityBytes] = {};
};
