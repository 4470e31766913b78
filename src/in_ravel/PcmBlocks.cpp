#include "PcmBlocks.h"

#include <cstring>

bool PcmBlocks::SetFrameBytes(int bytes) {
    filled = 0;
    frameBytes = bytes > 0 && bytes <= maxFrameBytes ? bytes : 0;
    return frameBytes != 0;
}

int PcmBlocks::Take(const std::uint8_t* data, int length) {
    if (frameBytes == 0 || !data || length <= 0)
        return 0;
    int n = BlockBytes() - filled;
    if (n > length)
        n = length;
    std::memcpy(bytes + filled, data, static_cast<std::size_t>(n));
    filled += n;
    return n;
}
