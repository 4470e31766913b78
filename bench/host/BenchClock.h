// Seconds from the performance counter: the spans benchmarks time are far below the 10 to
// 16 ms steps of GetTickCount.
#pragma once

#include <windows.h>

inline double NowSeconds() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) / double(frequency.QuadPart);
}
