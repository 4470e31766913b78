#include "RealTimeBuffer.h"

double RealTimeBuffer::Now() const {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

void RealTimeBuffer::Reset(int rate, int capacityBytes) {
    bytesPerSecond = rate;
    capacity = capacityBytes;
    written = 0;
    played = 0;
    paused = false;
    lastTick = Now();
}

void RealTimeBuffer::Advance() {
    double now = Now();
    if (!paused && played < double(written))
        played += (now - lastTick) * bytesPerSecond * clockFactor;
    if (played > double(written))
        played = double(written);
    lastTick = now;
}

void RealTimeBuffer::Add(int bytes) {
    Advance();
    written += bytes;
}

int RealTimeBuffer::Room() {
    Advance();
    long long buffered = written - static_cast<long long>(played);
    return buffered >= capacity ? 0 : static_cast<int>(capacity - buffered);
}

long long RealTimeBuffer::Played() {
    Advance();
    return static_cast<long long>(played);
}

void RealTimeBuffer::SetPaused(bool pause) {
    Advance();
    paused = pause;
}

void RealTimeBuffer::Restart(long long atBytes) {
    Advance();
    written = atBytes;
    played = double(atBytes);
}
