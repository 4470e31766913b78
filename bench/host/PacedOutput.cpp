#include "PacedOutput.h"

#include "BenchClock.h"

int PacedOutput::Open(int sampleRate, int channels, int bitsPerSample) {
    const int latency = TimedOutput::Open(sampleRate, channels, bitsPerSample);
    if (latency < 0)
        return latency;
    std::lock_guard<std::mutex> guard(paceLock);
    const int blockAlign = channels * bitsPerSample / 8;
    bytesPerSecond = sampleRate * blockAlign;
    const int capacity = int(static_cast<long long>(bytesPerSecond) * BufferMs / 1000);
    buffer.Reset(bytesPerSecond, capacity - capacity % blockAlign);
    soundsUntil = 0;
    spells = DrySpells();
    return BufferMs;
}

int PacedOutput::Write(const char* data, int length) {
    const double now = NowSeconds();
    // Whether the card sounds without a break yet is TimedOutput's record (its run of a second).
    const bool sounding = Record().continuousWrite > 0;
    {
        std::lock_guard<std::mutex> guard(paceLock);
        if (sounding && now > soundsUntil) {
            const double dry = now - soundsUntil;
            ++spells.spells;
            spells.seconds += dry;
            if (dry > spells.longest)
                spells.longest = dry;
        }
        const double start = now > soundsUntil ? now : soundsUntil;
        soundsUntil = start + (length > 0 && bytesPerSecond ? double(length) / bytesPerSecond : 0);
        if (length > 0)
            buffer.Add(length);
    }
    return TimedOutput::Write(data, length);
}

int PacedOutput::CanWrite() {
    std::lock_guard<std::mutex> guard(paceLock);
    return buffer.Room();
}

int PacedOutput::GetOutputTime() {
    std::lock_guard<std::mutex> guard(paceLock);
    return Milliseconds(buffer.Played(), bytesPerSecond);
}

DrySpells PacedOutput::Spells() {
    std::lock_guard<std::mutex> guard(paceLock);
    return spells;
}
