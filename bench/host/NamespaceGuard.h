// Benchmarks send and receive datagrams only inside the private namespace that
// scripts/in-netns makes (loopback only); outside it they refuse to start.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline bool InsidePrivateNamespace(const char* program) {
    const char* flag = getenv("LUMAPLAY_IN_NETNS");
    if (flag && strcmp(flag, "1") == 0)
        return true;
    fprintf(stderr, "%s: runs only inside the private network namespace: use bench/run\n", program);
    return false;
}
