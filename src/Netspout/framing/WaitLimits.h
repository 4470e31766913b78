// Waits in milliseconds as the receive worker's parts answer them, -1 meaning no limit.
#pragma once

// The earlier of two waits.
inline long EarlierWait(long a, long b) {
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}
