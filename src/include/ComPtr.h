// Owner of one COM interface reference. Put() hands out the address for an out-parameter
// (releasing what was held first, so nothing leaks); Detach() gives the reference away.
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

    T* Get() const { return p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

    T** Put() {
        Reset();
        return &p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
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
