#include "Pcm16Block.h"

void Pcm16Block::From24(const std::uint8_t* block, int samples) {
    if (samples > capacityBytes / 2)
        samples = capacityBytes / 2;
    dither.To16(block, samples, bytes);
}

void Pcm16Block::To24(const std::uint8_t* in, int samples, std::uint8_t* out) {
    for (int i = 0; i < samples; ++i) {
        out[3 * i] = 0;
        out[3 * i + 1] = in[2 * i];
        out[3 * i + 2] = in[2 * i + 1];
    }
}
