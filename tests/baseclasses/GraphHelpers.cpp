// Graph, event and thread helpers of the base-class tests.
#include "GraphHelpers.h"

#include <tlhelp32.h>
#include <uuids.h>

HRESULT Graph::Create() {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, builder.PutVoid());
    if (FAILED(hr))
        return hr;
    hr = builder->QueryInterface(IID_IMediaControl, control.PutVoid());
    if (FAILED(hr))
        return hr;
    return builder->QueryInterface(IID_IMediaEvent, events.PutVoid());
}

bool Graph::WaitEvent(long code, int timeoutMs, LONG_PTR* param1) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (spent >= static_cast<DWORD>(timeoutMs))
            return false;
        long got = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // The platform's queue may signal with nothing in it: that is no timeout yet.
        if (events->GetEvent(&got, &p1, &p2, timeoutMs - spent) != S_OK) {
            Sleep(1);
            continue;
        }
        events->FreeEventParams(got, p1, p2);
        if (got == code) {
            if (param1)
                *param1 = p1;
            return true;
        }
    }
}

IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put())))
        return nullptr;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
        pin->Release();
    }
    return nullptr;
}

int CountThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self)
            count++;
    }
    CloseHandle(snapshot);
    return count;
}

namespace {

struct Call {
    HRESULT (*call)(void*);
    void* argument;
    HRESULT result;
};

DWORD WINAPI RunCall(LPVOID parameter) {
    auto* c = static_cast<Call*>(parameter);
    c->result = c->call(c->argument);
    return 0;
}

} // namespace

bool ReturnsWithin(int timeoutMs, HRESULT (*call)(void*), void* argument, HRESULT* result) {
    // Leaked on purpose when the call never returns: the helper still uses it.
    auto* c = new Call{call, argument, E_PENDING};
    HANDLE thread = CreateThread(nullptr, 0, RunCall, c, 0, nullptr);
    if (!thread)
        return false;
    bool returned = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (!returned)
        return false;
    if (result)
        *result = c->result;
    delete c;
    return true;
}
