// Owners of the platform's kernel and registry handles: movable, never copied, each closing
// its handle once. Put() hands out the address for an out-parameter, closing what was held.
#pragma once

#include <windows.h>

template <class Traits> class UniqueOwner {
public:
    using Handle = typename Traits::Handle;

    UniqueOwner() = default;
    // Takes over a handle the caller already owns.
    explicit UniqueOwner(Handle h) : h(h) {}
    ~UniqueOwner() { Reset(); }
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;
    UniqueOwner(UniqueOwner&& other) noexcept : h(other.Detach()) {}
    UniqueOwner& operator=(UniqueOwner&& other) noexcept {
        if (this != &other) {
            Reset();
            h = other.Detach();
        }
        return *this;
    }

    Handle Get() const { return h; }
    explicit operator bool() const { return h != Traits::Invalid(); }

    Handle* Put() {
        Reset();
        return &h;
    }
    Handle Detach() {
        Handle g = h;
        h = Traits::Invalid();
        return g;
    }
    void Reset() {
        if (h != Traits::Invalid())
            Traits::Close(Detach());
    }

private:
    Handle h = Traits::Invalid();
};

struct RegistryKeyTraits {
    using Handle = HKEY;
    static HKEY Invalid() { return nullptr; }
    static void Close(HKEY key) { RegCloseKey(key); }
};

// Threads and events: their creation answers null on failure.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

struct LibraryTraits {
    using Handle = HMODULE;
    static HMODULE Invalid() { return nullptr; }
    static void Close(HMODULE library) { FreeLibrary(library); }
};

// Destroyed on the thread that owns the window, as the platform asks.
struct WindowTraits {
    using Handle = HWND;
    static HWND Invalid() { return nullptr; }
    static void Close(HWND window) { DestroyWindow(window); }
};

using UniqueKey = UniqueOwner<RegistryKeyTraits>;
using UniqueHandle = UniqueOwner<KernelHandleTraits>;
using UniqueLibrary = UniqueOwner<LibraryTraits>;
using UniqueWindow = UniqueOwner<WindowTraits>;
