// Locks and the worker thread with a command channel.
#pragma once

#include <windows.h>

#include <atomic>

#include <Handles.h>

class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&section); }
    ~CCritSec() { DeleteCriticalSection(&section); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock() { EnterCriticalSection(&section); }
    void Unlock() { LeaveCriticalSection(&section); }

private:
    CRITICAL_SECTION section;
};

class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : lock(lock) { lock->Lock(); }
    ~CAutoLock() { lock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* const lock;
};

// An event object; auto-reset unless manualReset. Valid() is false when it could not be made.
class CAMEvent {
public:
    explicit CAMEvent(BOOL manualReset = FALSE)
        : handle(CreateEvent(nullptr, manualReset, FALSE, nullptr)) {}

    bool Valid() const { return static_cast<bool>(handle); }
    void Set() { SetEvent(handle.Get()); }
    void Reset() { ResetEvent(handle.Get()); }
    BOOL Wait(DWORD timeoutMs = INFINITE) {
        return WaitForSingleObject(handle.Get(), timeoutMs) == WAIT_OBJECT_0;
    }
    operator HANDLE() const { return handle.Get(); }

private:
    const UniqueHandle handle;
};

// A worker thread that takes one request at a time from its creator: CallWorker blocks until
// the thread has answered the request with Reply.
class CAMThread {
public:
    explicit CAMThread(HRESULT* phr = nullptr);
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the thread (false when it already runs or cannot be created).
    BOOL Create();
    // Waits until the thread has ended and forgets it.
    void Close();
    BOOL ThreadExists() const { return thread ? TRUE : FALSE; }

    // Sends a request and waits for the reply; E_FAIL when no thread runs.
    DWORD CallWorker(DWORD request);

    // Worker side: wait for a request, look for one without waiting, answer it. CheckRequest
    // makes no system call, so a loop may look before every step of its work.
    DWORD GetRequest();
    BOOL CheckRequest(DWORD* request);
    void Reply(DWORD result);
    // Worker side: waits until a request is pending or other is signalled (or timeoutMs has
    // passed); TRUE for a request (which stays pending until Reply).
    BOOL WaitForRequestOr(HANDLE other, DWORD timeoutMs = INFINITE);

    // Held by CallWorker for the whole call, so callers are served one at a time.
    CCritSec accessLock;

protected:
    virtual DWORD ThreadProc() = 0;

private:
    static DWORD WINAPI InitialThreadProc(LPVOID parameter);

    UniqueHandle thread;
    UniqueHandle requestEvent; // set while a request waits
    UniqueHandle replyEvent;   // set when the worker has replied
    // The same as requestEvent's state, readable without a call into the system.
    std::atomic<bool> requestPending{false};
    DWORD requestParam = 0;
    DWORD returnValue = 0;
};
