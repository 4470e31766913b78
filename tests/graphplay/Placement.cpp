/*
 * Finds where sound begins in a mono recording and which offset of a reference best matches a
 * window of it. PlaceStart hands successive windows to Place, which scores offsets with Correlate,
 * coarsely first and then frame by frame. Positions are frames of the mono vectors, and -1 means
 * none was found.
 */
#include "Placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::vector<int> Mono(const std::vector<int16_t>& stereo) {
    std::vector<int> mono(stereo.size() / 2);
    // Summed as int: two full-scale samples, 32767 + 32767 = 65534, would overflow int16_t.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = int(stereo[2 * i]) + int(stereo[2 * i + 1]);
    return mono;
}

long FirstLoud(const std::vector<int>& mono, int threshold, long blockFrames, int blocks) {
    auto loudBlock = [&](long at) {
        for (long i = at; i < at + blockFrames && i < long(mono.size()); ++i)
            if (std::abs(mono[i]) > threshold)
                return true;
        return false;
    };
    for (long at = 0; at + blockFrames * blocks <= long(mono.size()); at += blockFrames) {
        int loud = 0;
        while (loud < blocks && loudBlock(at + loud * blockFrames))
            ++loud;
        if (loud == blocks)
            return at;
    }
    return -1;
}

namespace {

// Normalised correlation of two windows, every step-th frame.
double Correlate(const int* a, const int* b, long length, int step) {
    double ab = 0, aa = 0, bb = 0;
    for (long i = 0; i < length; i += step) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // A silent window scores 0, which Place never takes as a best.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

} // namespace

Placement Place(const std::vector<int>& got, long gotFrame, long length,
                const std::vector<int>& ref, long from, long to, int coarse) {
    Placement best;
    if (gotFrame < 0 || gotFrame + length > long(got.size()))
        return best;
    from = std::max(from, 0L);
    // With ref shorter than length this goes negative, no offset is tried and refFrame stays -1.
    to = std::min(to, long(ref.size()) - length);
    const int* piece = got.data() + gotFrame;
    for (long at = from; at <= to; at += coarse) {
        double c = Correlate(piece, ref.data() + at, length, coarse);
        if (c > best.correlation) {
            best.correlation = c;
            best.refFrame = at;
        }
    }
    if (best.refFrame < 0)
        return best;
    // The coarse look compared every coarse-th frame: compare them all near its best.
    const long around = best.refFrame;
    // The coarse score used only some frames and could beat every full score, so it is dropped
    // first.
    best = Placement();
    for (long at = std::max(from, around - coarse); at <= std::min(to, around + coarse); ++at) {
        double c = Correlate(piece, ref.data() + at, length, 1);
        if (c > best.correlation) {
            best.correlation = c;
            best.refFrame = at;
        }
    }
    return best;
}

Placement PlaceStart(const std::vector<int>& got, long loud, long length,
                     const std::vector<int>& ref, int rate, long* first, int* skipped) {
    constexpr int tries = 12;
    Placement start;
    *first = loud + rate / 2;
    // If no window passes 0.9, the last one's placement is returned with *first already moved past
    // it: check the correlation before using *first.
    for (*skipped = 0; *skipped < tries && *first + length <= long(got.size());
         ++*skipped, *first += rate / 2) {
        start = Place(got, *first, length, ref, 0, long(ref.size()), 2);
        if (start.correlation > 0.9)
            return start;
    }
    return start;
}
