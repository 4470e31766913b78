#include "ProcessUsage.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>

namespace {

int CountThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == self;
    CloseHandle(snapshot);
    return count;
}

// GetProcessHandleCount answers 0 under Wine, so the handles are counted one by one: every
// value that names an open handle answers GetHandleInformation. Handles take the lowest free
// value, so a leak shows within the range probed.
int CountHandles() {
    constexpr UINT_PTR highest = 0x10000;
    int count = 0;
    for (UINT_PTR value = 4; value <= highest; value += 4) {
        DWORD flags = 0;
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
    }
    return count;
}

} // namespace

ProcessUsage ProcessUsage::Now() {
    ProcessUsage usage;
    usage.threads = CountThreads();
    usage.handles = CountHandles();
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        usage.workingSet = static_cast<long long>(memory.WorkingSetSize);
    return usage;
}

std::string ProcessUsage::Describe() const {
    char text[128];
    snprintf(text, sizeof text, "%d threads, %d handles, working set %.1f MB", threads, handles,
             static_cast<double>(workingSet) / (1 << 20));
    return text;
}
