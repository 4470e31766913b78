#include "FakeSource.h"

#include <cstring>

HRESULT STDMETHODCALLTYPE FakeSource::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || (offersInterface && riid == IID_IDatagramSource)) {
        *ppv = static_cast<IDatagramSource*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The test owns the object on its stack; the count only tells who still holds it.
ULONG STDMETHODCALLTYPE FakeSource::AddRef() {
    return ++refCount;
}
ULONG STDMETHODCALLTYPE FakeSource::Release() {
    return --refCount;
}

HRESULT STDMETHODCALLTYPE FakeSource::SetServer(const char* text, int value) {
    serverCalls.push_back({text ? text : "(null)", value});
    return serverResult;
}

HRESULT STDMETHODCALLTYPE FakeSource::GetServer(char* text, int* value) {
    ++reads;
    // The caller's buffer is 260 bytes, as the interface promises.
    std::memset(text, 0, 260);
    std::strncpy(text, address.c_str(), 259);
    *value = port;
    return S_OK;
}

int FakeSource::GetDroppedCount() {
    ++reads;
    return dropped;
}

int FakeSource::GetBufferedCount() {
    ++reads;
    return buffered;
}
