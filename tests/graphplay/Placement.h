// Places pieces of a recording in a reference decode by normalised correlation, for audio that
// went through a mixer (which may scale it) and so can be compared by shape, not by value.
#pragma once

#include <cstdint>
#include <vector>

// Interleaved stereo to one channel (the sum of both).
std::vector<int> Mono(const std::vector<int16_t>& stereo);

// The first frame from which every block of the next blocks blocks of blockFrames frames has a
// frame whose level passes threshold (a click alone is no start), or -1.
long FirstLoud(const std::vector<int>& mono, int threshold, long blockFrames, int blocks);

struct Placement {
    long refFrame = -1;
    double correlation = 0; // 1: the same shape
};

// Where got's window of length frames at gotFrame fits best in ref, looking at ref frames
// from..to (a window start), first every coarse frames and then frame by frame around the best.
Placement Place(const std::vector<int>& got, long gotFrame, long length,
                const std::vector<int>& ref, long from, long to, int coarse);

// Where a recording of the stream begins to line up with ref: a window of length frames half a
// second (rate / 2) after its first loud stretch, placed anywhere in ref; failing that, the
// window half a second later, and so on for up to six seconds. What the source queued before
// the graph first paused plays at once, before the refill: on a busy machine that can be over
// half a second, the window may fall where it ends or in the refill's quiet, and the mixer may
// underrun there. *first is the recording's frame of the window placed, *skipped the windows
// passed over.
Placement PlaceStart(const std::vector<int>& got, long loud, long length,
                     const std::vector<int>& ref, int rate, long* first, int* skipped);
