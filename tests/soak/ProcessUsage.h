// What this process holds of the system's resources, read the way a Windows tool reads them:
// its threads (a toolhelp snapshot), its handles and its working set.
#pragma once

#include <windows.h>

#include <string>

struct ProcessUsage {
    int threads = -1; // -1: the snapshot could not be taken
    int handles = -1;
    long long workingSet = -1; // bytes

    static ProcessUsage Now();
    std::string Describe() const;
};
