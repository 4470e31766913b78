// The tests' recording callback.
#include "SampleRecorder.h"

#include <cstring>

// Collects delivered bytes under a lock, and can stall one call between two manual-reset events.
// Both start unset and stay set once signalled, so WaitHeld succeeds even when the held call began
// earlier.
SampleRecorder::SampleRecorder()
    : held(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      released(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

SampleRecorder::~SampleRecorder() {
    CloseHandle(held);
    CloseHandle(released);
}

int SampleRecorder::OnSample(BYTE* data, int length) {
    int number;
    {
        CAutoLock locked(&lock);
        if (length > 0)
            bytes.insert(bytes.end(), data, data + length);
        lengths.push_back(length);
        number = static_cast<int>(lengths.size());
    }
    // The lock is already released here, so Calls, Lengths and Bytes stay usable while a call is
    // held, and the held call is already counted.
    if (number == holdAt) {
        SetEvent(held);
        WaitForSingleObject(released, 10000);
    }
    return answer;
}

bool SampleRecorder::WaitHeld(int timeoutMs) {
    return WaitForSingleObject(held, timeoutMs) == WAIT_OBJECT_0;
}

void SampleRecorder::Release() {
    SetEvent(released);
}

int SampleRecorder::Calls() {
    CAutoLock locked(&lock);
    return static_cast<int>(lengths.size());
}

std::vector<int> SampleRecorder::Lengths() {
    CAutoLock locked(&lock);
    return lengths;
}

std::vector<uint8_t> SampleRecorder::Bytes() {
    CAutoLock locked(&lock);
    return bytes;
}

std::vector<int16_t> SampleRecorder::Pcm16() {
    CAutoLock locked(&lock);
    // Halving rounds down, so 5 bytes give 2 samples and the odd last byte is left out.
    std::vector<int16_t> pcm(bytes.size() / 2);
    memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}
