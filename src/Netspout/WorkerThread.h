// A thread whose body (Execute) polls for a stop request; the owner waits for its end.
#pragma once

#include <windows.h>

#include <atomic>

class WorkerThread {
public:
    WorkerThread() = default;
    // Requests stop if the thread still runs, then waits for it to end.
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // S_OK once the thread runs; E_UNEXPECTED while an earlier thread has not ended; the
    // platform's error when the thread cannot be created.
    HRESULT Start();
    void RequestStop() { stopRequested = true; }
    bool IsStopRequested() const { return stopRequested; }
    // Blocks until the thread has ended; at once when none was started.
    void WaitForExit();

protected:
    virtual DWORD Execute() = 0;

private:
    static DWORD WINAPI ThreadEntry(LPVOID parameter);

    DWORD threadId = 0;
    // Closed only by the owner (WaitForExit), never by the thread, so a wait never meets a
    // closed handle.
    HANDLE threadHandle = nullptr;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
};
