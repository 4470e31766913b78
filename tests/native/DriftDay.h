// A simulated stretch of listening for the drift correction: a sender some ppm fast or slow
// against the output, arrivals jittered by up to 50 ms, the queue between them with its 3 s mark
// and 6 s limit, and DriftSteering deciding each block. Plain C++, shared by the steering's test
// and the benchmark that finds the largest drift it holds.
#pragma once

#include "DriftSteering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace drift_day {

struct DayResult {
    int drops = 0, refills = 0;
    double worstLevelOffMs = 0; // after the first hour
    double worstPpmOff = 0;     // after the first hour, against the drift
    std::uint64_t added = 0, removed = 0;
    bool twoInARow = false;
    std::uint64_t skipped = 0; // whole blocks left out
    std::uint64_t skippedInFlood = 0;
};

// A flood: from `from` seconds on, for `seconds`, the sender sends `factor` times its rate.
struct Flood {
    double from = 0, seconds = 0, factor = 1;
};

inline DayResult SimulateDay(double driftPpm, int rate, double hours, Flood flood = {}) {
    const int block = 576;
    const double markMs = 3000, limitMs = 6000;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitterMs(0, 50);
    DriftSteering steering;
    steering.Restart(rate);
    DayResult r;
    double levelMs = markMs, wallSeconds = 0;
    bool lastCorrected = false;
    while (wallSeconds < hours * 3600) {
        // What has arrived lags the sender by the network's jitter.
        const int seen = static_cast<int>(levelMs - jitterMs(random));
        const int step = steering.Block(block, seen, static_cast<int>(markMs));
        const bool skipped = step == DriftSteering::skipBlock;
        if (step != 0 && !skipped && lastCorrected)
            r.twoInARow = true;
        lastCorrected = step != 0 && !skipped;
        // block stream frames played as block + step output frames, on the output's clock; a
        // block left out plays in no time.
        const double wall = skipped ? 0 : static_cast<double>(block + step) / rate;
        wallSeconds += wall;
        const bool flooding =
            wallSeconds >= flood.from && wallSeconds < flood.from + flood.seconds;
        const double sent = (flooding ? flood.factor : 1) * (1 + driftPpm / 1e6);
        levelMs += wall * sent * 1000 - 1000.0 * block / rate;
        if (levelMs > limitMs) {
            ++r.drops;
            levelMs = limitMs;
        }
        if (flood.seconds > 0 && wallSeconds < flood.from + flood.seconds)
            r.skippedInFlood = steering.BlocksSkipped();
        if (flood.seconds > 0 && wallSeconds > flood.from + flood.seconds + 120)
            r.worstLevelOffMs = std::max(r.worstLevelOffMs, std::fabs(levelMs - markMs));
        if (levelMs < 0) {
            ++r.refills;
            levelMs = markMs;
        }
        if (flood.seconds == 0 && wallSeconds > 3600) {
            r.worstLevelOffMs = std::max(r.worstLevelOffMs, std::fabs(levelMs - markMs));
            r.worstPpmOff = std::max(r.worstPpmOff, std::fabs(steering.CorrectionPpm() + driftPpm));
        }
    }
    r.added = steering.FramesAdded();
    r.removed = steering.FramesRemoved();
    r.skipped = steering.BlocksSkipped();
    return r;
}

} // namespace drift_day
