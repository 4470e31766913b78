// Walking the held bytes frame by frame.
#include "FramePacker.h"

#include "MpegHeader.h"

#include <cstring>

int FramePacker::WholeFramesEnd() const {
    int end = 0;
    int at = 0;
    while (at + 4 <= heldLength) {
        if (!IsFrameSync(held + at)) {
            // Bytes that are no frame go along with the frame after them.
            ++at;
            continue;
        }
        const int length = FrameLength(held + at);
        if (length <= 0) {
            ++at;
            continue;
        }
        if (at + length > heldLength)
            break;
        at += length;
        end = at;
    }
    return end;
}

void FramePacker::Consume(int count) {
    std::memmove(held, held + count, heldLength - count);
    heldLength -= count;
}
