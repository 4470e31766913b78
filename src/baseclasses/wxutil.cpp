// CAMThread: a worker thread served one request at a time through two events.
#include "wxutil.h"

#include <objbase.h>

CAMThread::CAMThread(HRESULT* phr) {
    // The request event stays set until the worker replies, so a request that the streaming
    // loop has seen with CheckRequest is still there for the next GetRequest.
    *requestEvent.Put() = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    *replyEvent.Put() = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if ((!requestEvent || !replyEvent) && phr)
        *phr = E_OUTOFMEMORY;
}

CAMThread::~CAMThread() {
    Close();
}

BOOL CAMThread::Create() {
    CAutoLock lock(&accessLock);
    if (thread || !requestEvent || !replyEvent)
        return FALSE;
    requestPending = false;
    ResetEvent(requestEvent.Get());
    ResetEvent(replyEvent.Get());
    DWORD id = 0;
    *thread.Put() = CreateThread(nullptr, 0, InitialThreadProc, this, 0, &id);
    return thread ? TRUE : FALSE;
}

void CAMThread::Close() {
    if (!thread)
        return;
    WaitForSingleObject(thread.Get(), INFINITE);
    thread.Reset();
}

DWORD CAMThread::CallWorker(DWORD request) {
    CAutoLock lock(&accessLock);
    if (!thread)
        return static_cast<DWORD>(E_FAIL);
    requestParam = request;
    requestPending = true;
    SetEvent(requestEvent.Get());
    // A worker that has ended (or ends) without replying must not hold the caller for ever.
    HANDLE waits[2] = {replyEvent.Get(), thread.Get()};
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (which != WAIT_OBJECT_0) {
        requestPending = false;
        ResetEvent(requestEvent.Get());
        return static_cast<DWORD>(E_FAIL);
    }
    return returnValue;
}

DWORD CAMThread::GetRequest() {
    WaitForSingleObject(requestEvent.Get(), INFINITE);
    return requestParam;
}

BOOL CAMThread::CheckRequest(DWORD* request) {
    if (!requestPending)
        return FALSE;
    if (request)
        *request = requestParam;
    return TRUE;
}

BOOL CAMThread::WaitForRequestOr(HANDLE other, DWORD timeoutMs) {
    HANDLE waits[2] = {requestEvent.Get(), other};
    return WaitForMultipleObjects(2, waits, FALSE, timeoutMs) == WAIT_OBJECT_0 || requestPending;
}

void CAMThread::Reply(DWORD result) {
    returnValue = result;
    requestPending = false;
    ResetEvent(requestEvent.Get());
    SetEvent(replyEvent.Get());
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID parameter) {
    // Workers call into COM objects of the graph; the free-threaded apartment needs no pump.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DWORD result = static_cast<CAMThread*>(parameter)->ThreadProc();
    if (SUCCEEDED(hr))
        CoUninitialize();
    return result;
}
