// The time stamps of a live source's samples, in 100 ns units of stream time. A delivery (what
// the queue hands on from a run's start, or from the end of a refill, until it runs dry) is
// stamped from its first packet's arrival plus a delay of at least the playout latency, and its
// samples follow one another without a gap: a sample plays that delay after its arrival,
// whenever the renderer pulls it, the renderer's buffer smoothing the network's jitter. The
// delay is the one the samples have kept so far (measured while the graph runs), so that a
// stream plays on as long after its arrival as it began. A delivery that would start behind
// the stamps already given, or only a little after them, goes on from them; one that must
// start later (the stream paused, and the queue ran dry and refilled) starts a new stretch, and
// its first sample is a discontinuity. Plain code, no Windows header.
#pragma once

#include <cstdint>

class PlayoutStamps {
public:
    // A stretch starts again only past this much after the stamps already given: a shorter
    // slip is the arrival's jitter, and a gap that short would only cut the sound.
    static constexpr std::int64_t slipUnits = 150000; // 15 ms
    // A delivery's first sample is stamped at least this far ahead of the stream time it is
    // delivered at, for the decoder and the renderer to take it in time.
    static constexpr std::int64_t leadUnits = 500000; // 50 ms

    struct Stamp {
        std::int64_t start;
        std::int64_t stop;
        bool discontinuity;
    };

    // The stream time starts again from 0 (a run from stopped): nothing is stamped yet.
    void Reset() {
        stamped = false;
        delayKnown = false;
    }

    // The next sample's stamps: it holds durationUnits of the stream, and beginsDelivery when
    // it is a delivery's first. arrival and now are stream times, running when they are the
    // graph's (before the graph runs, the run is taken to start now: arrival then lies before
    // 0). offset is the least delay the stamps keep after the arrival.
    Stamp Next(bool beginsDelivery, bool running, std::int64_t arrival, std::int64_t now,
               std::int64_t offset, std::int64_t durationUnits);

private:
    bool stamped = false;
    std::int64_t nextStart = 0;
    // The running average of the stamps' delay after the arrival, over the samples stamped
    // while the graph ran.
    bool delayKnown = false;
    std::int64_t delay = 0;
};
