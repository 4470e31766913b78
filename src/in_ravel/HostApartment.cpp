#include "HostApartment.h"

#include <objbase.h>

void HostApartment::Enter() {
    if (comThread != 0)
        return;
    comThread = GetCurrentThreadId();
    // S_FALSE (the host's thread is in its apartment already) is counted too and owes its
    // CoUninitialize; a thread in the multithreaded apartment answers RPC_E_CHANGED_MODE and
    // keeps it, which serves the graph as well.
    comInitialized = SUCCEEDED(CoInitialize(nullptr));
}

void HostApartment::Leave() {
    if (comThread != GetCurrentThreadId())
        return;
    if (comInitialized)
        CoUninitialize();
    comInitialized = false;
    comThread = 0;
}
