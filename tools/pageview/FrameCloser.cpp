#include "FrameCloser.h"

#include <cstdio>

namespace {

BOOL CALLBACK TakeVisible(HWND window, LPARAM found) {
    if (!IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND VisibleWindowOf(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, TakeVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

FrameCloser::FrameCloser(int seconds) : ownerThread(GetCurrentThreadId()), seconds(seconds) {
    *thread.Put() = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

FrameCloser::~FrameCloser() {
    InterlockedExchange(&stop, 1);
    // The owner closes the handle once the thread has ended.
    if (thread)
        WaitForSingleObject(thread.Get(), INFINITE);
}

DWORD WINAPI FrameCloser::Run(void* self) {
    auto* closer = static_cast<FrameCloser*>(self);
    // The frame comes within moments; give up after 20 s rather than wait for ever.
    HWND frame = nullptr;
    for (int waited = 0; !frame && waited < 20000 && !closer->stop; waited += 10) {
        Sleep(10);
        frame = VisibleWindowOf(closer->ownerThread);
    }
    if (!frame)
        return 1;
    printf("ready\n");
    fflush(stdout);
    for (int waited = 0; waited < closer->seconds * 1000 && !closer->stop; waited += 10)
        Sleep(10);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    return 0;
}
