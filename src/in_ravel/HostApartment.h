// COM for the graph, on the thread that calls the playback entries: entered once, by the
// first Play, and left again by Quit on that thread. Never in the module's load or unload,
// which run under the loader lock on whatever thread loads or frees the library.
#pragma once

#include <windows.h>

class HostApartment {
public:
    void Enter();
    // Only on the thread that entered: another thread's COM is not ours to undo.
    void Leave();

private:
    // Set when the entering thread's CoInitialize succeeded, so that Leave on it owes a
    // CoUninitialize.
    bool comInitialized = false;
    DWORD comThread = 0;
};
