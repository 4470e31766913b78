// The network source filter's narrow interface for the program that plays its output: its
// packet queue's level, read often (every 100 ms by the plug-in's drift steering, on the
// graph's streaming thread) and so kept to the queue's numbers, with no status texts or
// reception locks behind it. The correction the steering arrives at goes back through
// IReceptionOptions::SetOutputCorrection, for the status.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {8CBE6306-BBB0-42E8-A60A-3E57E720CF05}
inline constexpr IID IID_IQueueLevel = {
    0x8cbe6306, 0xbbb0, 0x42e8, {0xa6, 0x0a, 0x3e, 0x57, 0xe7, 0x20, 0xcf, 0x05}};

struct QueueLevel {
    // The stream time queued and the refill mark in use, in milliseconds, as
    // ReceptionStatus's queueLevelMs and markMs.
    int levelMs;
    int markMs;
    // Times the queue ran dry and refilled since the last pause or run, as
    // ReceptionStatus's refills.
    int refills;
};

struct IQueueLevel : public IUnknown {
    // S_OK and the queue's numbers (all 0 in a filter without its output pin); E_POINTER for a
    // null pointer. Any thread.
    virtual HRESULT STDMETHODCALLTYPE GetQueueLevel(QueueLevel* level) = 0;
};
