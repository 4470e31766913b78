// Owner of one COM interface reference. Put() hands out the address for an out-parameter
// (releasing what was held first, so nothing leaks); Detach() gives the reference away;
// Share() and CopyTo() add a reference for a pointer that stays with its giver.
#pragma once

#include <unknwn.h>

template <class T> class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit ComPtr(T* p) : p(p) {}
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p(other.Detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p = other.Detach();
        }
        return *this;
    }

    // A reference of its own on q, added here: for a pointer whose holder keeps its own.
    static ComPtr Share(T* q) {
        if (q)
            q->AddRef();
        return ComPtr(q);
    }

    T* Get() const { return p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

    T** Put() {
        Reset();
        return &p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // Queries object and holds the answer only when the query succeeds: whatever a careless
    // object writes into the pointer on a failure is neither kept nor released.
    HRESULT QueryFrom(IUnknown* object, REFIID riid) {
        Reset();
        void* answer = nullptr;
        const HRESULT hr = object->QueryInterface(riid, &answer);
        if (SUCCEEDED(hr))
            p = static_cast<T*>(answer);
        return hr;
    }
    // Hands a reference of its own to *out (null when empty).
    void CopyTo(T** out) const {
        if (p)
            p->AddRef();
        *out = p;
    }
    T* Detach() {
        T* q = p;
        p = nullptr;
        return q;
    }
    void Reset() {
        if (p) {
            T* q = p;
            p = nullptr;
            q->Release();
        }
    }

private:
    T* p = nullptr;
};
