// Watches for the property frame of the calling thread, says when it is up, and closes it
// after a while, so scripts can run the modal frame unattended.
#pragma once

#include <windows.h>

#include "Handles.h"

class FrameCloser {
public:
    // seconds: how long the frame stays after it appeared.
    explicit FrameCloser(int seconds);
    ~FrameCloser();
    FrameCloser(const FrameCloser&) = delete;
    FrameCloser& operator=(const FrameCloser&) = delete;

private:
    static DWORD WINAPI Run(void* self);

    const DWORD ownerThread;
    const int seconds;
    UniqueHandle thread;
    volatile LONG stop = 0;
};
