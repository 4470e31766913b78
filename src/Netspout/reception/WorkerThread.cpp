// The receive worker's thread.
#include "WorkerThread.h"

WorkerThread::~WorkerThread() {
    if (threadHandle && !finished)
        RequestStop();
    WaitForExit();
}

HRESULT WorkerThread::Start() {
    if (threadHandle) {
        if (!finished)
            return E_UNEXPECTED;
        WaitForExit();
    }
    if (!stopEvent) {
        *stopEvent.Put() = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!stopEvent)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    ResetEvent(stopEvent.Get());
    stopRequested = false;
    finished = false;
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, ThreadEntry, this, 0, &id);
    if (!handle) {
        finished = true;
        return HRESULT_FROM_WIN32(GetLastError());
    }
    threadId = id;
    *threadHandle.Put() = handle;
    return S_OK;
}

void WorkerThread::RequestStop() {
    // The flag first: a body woken by the event must see it.
    stopRequested = true;
    if (stopEvent)
        SetEvent(stopEvent.Get());
}

void WorkerThread::WaitForExit() {
    if (!threadHandle)
        return;
    WaitForSingleObject(threadHandle.Get(), INFINITE);
    threadHandle.Reset();
    threadId = 0;
}

DWORD WINAPI WorkerThread::ThreadEntry(LPVOID parameter) {
    auto* self = static_cast<WorkerThread*>(parameter);
    if (!self->IsStopRequested()) {
        try {
            self->Execute();
        } catch (...) {
            // An escaping exception ends the thread like a return.
        }
    }
    self->finished = true;
    return 0;
}
