// The output's clock against the wall clock, window by window.
#include "OutputPace.h"

void OutputPace::Restart() {
    started = false;
    realTime = true;
}

bool OutputPace::Read(unsigned nowMs, int outputMs) {
    if (!started) {
        StartWindow(nowMs, outputMs);
        return realTime;
    }
    const unsigned wallMs = nowMs - windowStartMs;
    // A paused or stalled output falls behind the wall clock, which is no sign of a faster
    // one; only running ahead is.
    const long long aheadMs = static_cast<long long>(outputMs) - windowOutputMs - wallMs;
    if (aheadMs > aheadLimitMs) {
        realTime = false;
        // It has to keep to the wall clock for a whole window from here to count again.
        StartWindow(nowMs, outputMs);
    } else if (wallMs >= windowMs) {
        realTime = true;
        StartWindow(nowMs, outputMs);
    }
    return realTime;
}

void OutputPace::StartWindow(unsigned nowMs, int outputMs) {
    started = true;
    windowStartMs = nowMs;
    windowOutputMs = outputMs;
}
