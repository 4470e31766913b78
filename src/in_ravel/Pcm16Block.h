// A block of PCM as 16-bit samples, for what takes only 16: the visualisation feeds and the
// player's DSP always, and the output when it refused 24 bits. A 24-bit block is turned to 16
// with TPDF dither (the source's pin uses the same code), and 16-bit samples back to 24 when
// what a DSP made of a block goes to an output opened at 24. Plain C++ on bytes.
#pragma once

#include "PcmBlocks.h"
#include "TpdfDither.h"

#include <cstdint>

class Pcm16Block {
public:
    // A block and what a DSP may make of it, in 16-bit stereo: up to twice its frames.
    static constexpr int capacityBytes = 2 * PcmBlocks::blockFrames * 4;

    // A new stream: the dither's noise starts again from its seed.
    void Restart() { dither.Reseed(); }
    // samples 24-bit samples of block (packed, little-endian; at most half of capacityBytes
    // once turned) as 16-bit ones here, dithered.
    void From24(const std::uint8_t* block, int samples);
    // The block; capacityBytes long, so a DSP can lengthen it in place.
    std::uint8_t* Bytes() { return bytes; }

    // samples 16-bit samples of in as 24-bit ones at out (the low byte 0), which must not
    // overlap in.
    static void To24(const std::uint8_t* in, int samples, std::uint8_t* out);

private:
    TpdfDither dither;
    alignas(4) std::uint8_t bytes[capacityBytes] = {};
};
