// Release of an interface pointer that a member holds, leaving the member null.
#pragma once

template <class T> void ReleaseAndClear(T*& p) {
    if (p) {
        T* q = p;
        p = nullptr;
        q->Release();
    }
}
