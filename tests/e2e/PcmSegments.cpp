/*
 * Places a decode against its reference by sliding a short window along the decode. A window with
 * signal is looked up in the whole reference, the match is grown both ways, and the search goes on
 * behind it. Segments therefore come out in decode order, while their places in the reference may
 * step back, as after a repeat.
 */
#include "PcmSegments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const long window = 256; // frames that must agree to place a piece of the decode

bool Loud(const int16_t* p, long samples) {
    // Near silence (a decoder's lead-in) fits many places; place only a window with signal.
    for (long i = 0; i < samples; ++i)
        if (std::abs(int(p[i])) > 256)
            return true;
    return false;
}

bool Within(const int16_t* a, const int16_t* b, long samples, int tolerance) {
    for (long i = 0; i < samples; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}

} // namespace

std::vector<PcmSegment> FindSegments(const std::vector<int16_t>& got,
                                     const std::vector<int16_t>& ref, int channels, int tolerance,
                                     long minFrames) {
    std::vector<PcmSegment> segments;
    const long gotFrames = long(got.size()) / channels, refFrames = long(ref.size()) / channels;
    long p = 0;
    while (p + window <= gotFrames) {
        const int16_t* piece = &got[size_t(p * channels)];
        if (!Loud(piece, window * channels)) {
            // A step of 64 frames is enough: the frames stepped over are won back when a match
            // grows backwards.
            p += window / 4;
            continue;
        }
        long found = -1;
        // The earliest fit wins, so a passage that the reference holds twice is placed at its
        // first occurrence.
        for (long r = 0; r + window <= refFrames && found < 0; ++r)
            if (Within(piece, &ref[size_t(r * channels)], window * channels, tolerance))
                found = r;
        if (found < 0) {
            p += window / 4;
            continue;
        }
        // Grow the stretch both ways, frame by frame, while every sample agrees.
        long back = 0;
        while (p - back > 0 && found - back > 0 &&
               Within(&got[size_t((p - back - 1) * channels)],
                      &ref[size_t((found - back - 1) * channels)], channels, tolerance))
            ++back;
        // Growing back must not claim frames the last segment already holds: if that ended at
        // frame 1000 and p is 1064, back is at most 64.
        if (!segments.empty()) {
            const PcmSegment& last = segments.back();
            back = std::min(back, p - (last.gotStart + last.frames));
        }
        long n = window;
        while (p + n < gotFrames && found + n < refFrames &&
               Within(&got[size_t((p + n) * channels)], &ref[size_t((found + n) * channels)],
                      channels, tolerance))
            ++n;
        // With p 1064, found 5064, back 64 and n 256, the segment starts at 1000 in the decode and
        // 5000 in the reference and is 320 frames long.
        PcmSegment s{p - back, found - back, n + back, 0};
        for (long i = 0; i < s.frames * channels; ++i)
            s.maxDiff = std::max(s.maxDiff, std::abs(int(got[size_t(s.gotStart * channels + i)]) -
                                                     int(ref[size_t(s.refStart * channels + i)])));
        if (s.frames >= minFrames)
            segments.push_back(s);
        // A stretch too short to report is stepped over as well.
        p += n;
    }
    return segments;
}

std::string Describe(const std::vector<PcmSegment>& segments, int sampleRate) {
    std::string text;
    char line[160];
    for (const PcmSegment& s : segments) {
        snprintf(
            line, sizeof line, "  decode %.3f s..%.3f s = reference %.3f s..%.3f s, max diff %d\n",
            double(s.gotStart) / sampleRate, double(s.gotStart + s.frames) / sampleRate,
            double(s.refStart) / sampleRate, double(s.refStart + s.frames) / sampleRate, s.maxDiff);
        text += line;
    }
    return text.empty() ? "  (no stretch of the decode is found in the reference)\n" : text;
}
