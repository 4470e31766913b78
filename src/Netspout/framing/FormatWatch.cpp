// Following a stream's frames by their headers to see its format change.
#include "FormatWatch.h"

#include "MpegHeader.h"

#include <cstring>
#include <new>

namespace {

// Bytes taken into the held ones at a time.
constexpr int ChunkBytes = 2048;
// A free-format frame is longer than a header and a few bytes (a header nearer is a chance
// one) and no longer than the longest frame played.
constexpr int MinFreeFrame = 16;
constexpr int MaxFreeFrame = 2048;
// More than a candidate's frame and the next header need (for a free-format candidate two
// frames and a header), with a chunk behind them.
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
    const int length = FrameLength(header);
    walking = length > 4 || length == 0;
    freeLength = 0;
    frameEnd = false;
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
        if (heldLength + piece > HeldLimit) {
            frameEnd = false;
            Drop(heldLength + piece - HeldLimit);
        }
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
            const int length = StepLength(bytes);
            if (length > 4) {
                PassFrame(length);
                continue;
            }
            // A free-format frame not measured yet: its length is the distance to the next
            // header of the stream, judged once the bytes hold it.
            if (length == 0 && heldLength < MaxFreeFrame + 4)
                return changed;
        }
        // Out of step (lost bytes, or another stream begins): the first header that the one
        // after it confirms. A free-format header is taken only where the walked frame ended
        // or inside a free-format stream: inside another stream's data a chance one with two
        // successors at one distance is rare, but it would be a change that never was.
        if (inStep)
            frameEnd = true;
        const bool freeStream = FrameLength(current) == 0;
        inStep = false;
        int p = 0, length = 0;
        bool confirmed = false;
        for (; p + 4 <= heldLength; ++p) {
            if (!IsFrameSync(bytes + p) || !IsPlayableHeader(bytes + p))
                continue;
            if (FrameLength(bytes + p) == 0 && !freeStream && !(frameEnd && p == 0))
                continue;
            const Candidate judged = Judge(p, &length);
            if (judged == Candidate::Open)
                break;
            if (judged == Candidate::Confirmed) {
                confirmed = true;
                break;
            }
        }
        if (!confirmed) {
            frameEnd = frameEnd && p == 0;
            Drop(p);
            return changed;
        }
        frameEnd = false;
        if (IsOtherFormat(current, bytes + p)) {
            changed = true;
            *at = heldBase + p;
        }
        std::memcpy(current, bytes + p, 4);
        freeLength = FrameLength(current) == 0 ? length - PaddingBytes(current) : 0;
        inStep = true;
        Drop(p);
    }
    return changed;
}

int FormatWatch::StepLength(const std::uint8_t* header) {
    const int length = FrameLength(header);
    if (length != 0)
        return length;
    if (freeLength > 0)
        return freeLength + PaddingBytes(header);
    // The distance to the next header of the stream, once the bytes hold it.
    for (int next = MinFreeFrame; next <= MaxFreeFrame && next + 4 <= heldLength; ++next)
        if (IsSameStream(header, held.get() + next)) {
            freeLength = next - PaddingBytes(header);
            return next;
        }
    return 0;
}

FormatWatch::Candidate FormatWatch::Judge(int p, int* length) const {
    const std::uint8_t* bytes = held.get();
    const int fixed = FrameLength(bytes + p);
    if (fixed > 4) {
        if (p + fixed + 4 > heldLength)
            return Candidate::Open;
        *length = fixed;
        return IsSameStream(bytes + p, bytes + p + fixed) ? Candidate::Confirmed
                                                          : Candidate::Refuted;
    }
    if (fixed < 0)
        return Candidate::Refuted;
    // Free format: the next header of the stream, and the one after it at the same distance
    // (padding aside); a chance header inside frame data seldom has two such successors.
    for (int next = p + MinFreeFrame; next <= p + MaxFreeFrame; ++next) {
        if (next + 4 > heldLength)
            return Candidate::Open;
        if (!IsSameStream(bytes + p, bytes + next))
            continue;
        const int after = next + (next - p) - PaddingBytes(bytes + p) + PaddingBytes(bytes + next);
        if (after + 4 > heldLength)
            return Candidate::Open;
        if (IsSameStream(bytes + p, bytes + after)) {
            *length = next - p;
            return Candidate::Confirmed;
        }
    }
    return Candidate::Refuted;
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
