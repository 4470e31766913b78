// Seconds from the performance counter: the spans benchmarks time are far below the 10 to
// 16 ms steps of GetTickCount.
#pragma once

#include <windows.h>

// CPU seconds (user and kernel) a thread has used. Under Wine this asks the wineserver: call it
// seldom in a span being timed.
inline double ThreadCpuSeconds(HANDLE thread = GetCurrentThread()) {
    FILETIME created, exited, kernel, user;
    if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return double((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

inline double NowSeconds() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) / double(frequency.QuadPart);
}
