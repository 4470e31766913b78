// Owner of one media type that the task allocator holds, record and format block, as pin
// enumerators and samples hand them out: freed once, with its pUnk reference, on every way out.
#pragma once

#include <windows.h>
#include <strmif.h>

class TaskMediaType {
public:
    TaskMediaType() = default;
    // Takes over a type the caller already owns.
    explicit TaskMediaType(AM_MEDIA_TYPE* type) : type(type) {}
    ~TaskMediaType() { Reset(); }
    TaskMediaType(const TaskMediaType&) = delete;
    TaskMediaType& operator=(const TaskMediaType&) = delete;
    TaskMediaType(TaskMediaType&& other) noexcept : type(other.Detach()) {}
    TaskMediaType& operator=(TaskMediaType&& other) noexcept {
        if (this != &other) {
            Reset();
            type = other.Detach();
        }
        return *this;
    }

    const AM_MEDIA_TYPE* Get() const { return type; }
    explicit operator bool() const { return type != nullptr; }

    AM_MEDIA_TYPE** Put() {
        Reset();
        return &type;
    }
    AM_MEDIA_TYPE* Detach() {
        AM_MEDIA_TYPE* t = type;
        type = nullptr;
        return t;
    }
    void Reset() {
        AM_MEDIA_TYPE* t = Detach();
        if (!t)
            return;
        CoTaskMemFree(t->pbFormat);
        if (t->pUnk)
            t->pUnk->Release();
        CoTaskMemFree(t);
    }

private:
    AM_MEDIA_TYPE* type = nullptr;
};
