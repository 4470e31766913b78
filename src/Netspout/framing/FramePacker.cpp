// Walking the held bytes frame by frame.
#include "FramePacker.h"

#include "MpegHeader.h"

#include <cstring>

int FramePacker::TakeFrames() {
    int length = 0;
    // Where the last confirmed frame ends: bytes after it stay held, for a frame that may yet
    // be confirmed to take over (or, in a full buffer, for Push to send on as they came).
    int taken = 0;
    int at = 0;
    while (at + 4 <= heldLength) {
        const int frame = IsFrameSync(held + at) ? FrameLength(held + at) : -1;
        if (frame <= 0) {
            ++at;
            continue;
        }
        // Wait for the rest of the frame and the header after it; in a full buffer, what lies
        // before that frame goes, so that it has room.
        if (at + frame + 4 > heldLength) {
            if (length == 0 && heldLength == MaxPacket)
                taken = at;
            break;
        }
        if (!IsSameStream(held + at, held + at + frame)) {
            ++at;
            continue;
        }
        std::memcpy(packet + length, held + at, frame);
        length += frame;
        at += frame;
        taken = at;
    }
    // A frame longer than a packet, or no header at all, leaves the buffer full: Push sends it
    // on as it came.
    dropped += taken - length;
    std::memmove(held, held + taken, heldLength - taken);
    heldLength -= taken;
    return length;
}
