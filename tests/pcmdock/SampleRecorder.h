// An ISampleCallback that keeps every byte and the length of every call, and can hold one
// call until the test lets it go (to change the callback while a delivery is under way).
#pragma once

#include "ICallbackSink.h"
#include "wxutil.h"

#include <cstdint>
#include <vector>

class SampleRecorder : public ISampleCallback {
public:
    SampleRecorder();
    ~SampleRecorder() override;
    SampleRecorder(const SampleRecorder&) = delete;
    SampleRecorder& operator=(const SampleRecorder&) = delete;

    void Reserved(int, int) override {}
    int OnSample(BYTE* data, int length) override;

    // What OnSample answers (the sink must ignore it).
    void SetAnswer(int value) { answer = value; }
    // The call with this number (from 1) waits in OnSample until Release, at most 10 s.
    void HoldCall(int number) { holdAt = number; }
    // Waits until the held call has begun; false after timeoutMs.
    bool WaitHeld(int timeoutMs);
    void Release();

    int Calls();
    std::vector<int> Lengths();
    std::vector<uint8_t> Bytes();
    std::vector<int16_t> Pcm16();

private:
    CCritSec lock;
    std::vector<uint8_t> bytes;
    std::vector<int> lengths;
    volatile int answer = 0;
    volatile int holdAt = 0;
    HANDLE held;
    HANDLE released;
};
