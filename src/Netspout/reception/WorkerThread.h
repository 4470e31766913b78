// A thread whose body (Execute) ends on a stop request; the owner waits for its end. The body
// polls IsStopRequested or waits on StopEvent, which RequestStop signals.
#pragma once

#include <windows.h>

#include <atomic>

#include "Handles.h"

class WorkerThread {
public:
    WorkerThread() = default;
    // Requests stop if the thread still runs, then waits for it to end.
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // S_OK once the thread runs; E_UNEXPECTED while an earlier thread has not ended; the
    // platform's error when the thread or its stop event cannot be created.
    HRESULT Start();
    // Sets the request and signals the stop event.
    void RequestStop();
    bool IsStopRequested() const { return stopRequested; }
    // Blocks until the thread has ended; at once when none was started.
    void WaitForExit();

protected:
    virtual DWORD Execute() = 0;
    // A manual-reset event, signalled from RequestStop until the next Start; null before the
    // first Start.
    HANDLE StopEvent() const { return stopEvent.Get(); }

private:
    static DWORD WINAPI ThreadEntry(LPVOID parameter);

    DWORD threadId = 0;
    // Closed only by the owner (WaitForExit), never by the thread, so a wait never meets a
    // closed handle.
    UniqueHandle threadHandle;
    UniqueHandle stopEvent;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
};
