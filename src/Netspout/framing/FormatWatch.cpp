// Following a stream's frames by their headers to see its format change.
#include "FormatWatch.h"

#include "MpegHeader.h"

#include <cstring>
#include <new>

namespace {

// Bytes taken into the held ones at a time.
constexpr int ChunkBytes = 2048;
// More than a candidate's frame and the next header need, with a chunk behind them.
constexpr int HeldLimit = 4096 + ChunkBytes;

// The format a decoder is opened for: the sample rate (and with it the version), the channel
// count and the layer. A change of the other fields (copyright, joint stereo) needs no new one.
bool IsOtherFormat(const std::uint8_t* a, const std::uint8_t* b) {
    MpegHeaderFields x, y;
    if (!ReadMpegHeader(a, &x) || !ReadMpegHeader(b, &y))
        return false;
    return x.sampleRate != y.sampleRate || x.layer != y.layer ||
           (x.channelMode == 3) != (y.channelMode == 3);
}

} // namespace

FormatWatch::FormatWatch() : held(new (std::nothrow) std::uint8_t[HeldLimit]) {}

void FormatWatch::Begin(const std::uint8_t* header) {
    std::memcpy(current, header, 4);
    walking = FrameLength(header) > 4;
    inStep = true;
    skip = 0;
    heldLength = 0;
}

int FormatWatch::Feed(const std::uint8_t* data, int length) {
    int changedAt = -1;
    int at = 0;
    while (walking && at < length) {
        if (skip > 0) {
            const int step = skip < length - at ? skip : length - at;
            skip -= step;
            at += step;
            continue;
        }
        const int piece = ChunkBytes < length - at ? ChunkBytes : length - at;
        if (heldLength + piece > HeldLimit)
            Drop(heldLength + piece - HeldLimit);
        heldBase = at - heldLength;
        std::memcpy(held.get() + heldLength, data + at, piece);
        heldLength += piece;
        at += piece;
        int found = 0;
        if (Walk(&found))
            changedAt = found < 0 ? 0 : found;
    }
    return changedAt;
}

bool FormatWatch::Walk(int* at) {
    bool changed = false;
    while (heldLength >= 4) {
        const std::uint8_t* bytes = held.get();
        if (inStep && IsSameStream(current, bytes)) {
            PassFrame(FrameLength(bytes));
            continue;
        }
        // Out of step (lost bytes, or another stream begins): the first header that the one
        // after it confirms.
        inStep = false;
        int p = 0;
        bool confirmed = false;
        for (; p + 4 <= heldLength; ++p) {
            const int length = FrameLength(bytes + p);
            if (!IsFrameSync(bytes + p) || length <= 4 || !IsPlayableHeader(bytes + p))
                continue;
            // Its successor has not come yet: judged with the next bytes.
            if (p + length + 4 > heldLength)
                break;
            if (IsSameStream(bytes + p, bytes + p + length)) {
                confirmed = true;
                break;
            }
        }
        if (!confirmed) {
            Drop(p);
            return changed;
        }
        if (IsOtherFormat(current, bytes + p)) {
            changed = true;
            *at = heldBase + p;
        }
        std::memcpy(current, bytes + p, 4);
        inStep = true;
        Drop(p);
    }
    return changed;
}

void FormatWatch::PassFrame(int length) {
    if (length <= heldLength) {
        Drop(length);
        return;
    }
    skip = length - heldLength;
    Drop(heldLength);
}

void FormatWatch::Drop(int count) {
    std::memmove(held.get(), held.get() + count, heldLength - count);
    heldLength -= count;
    heldBase += count;
}
