// The sink renderer's callback: writes every decoded sample to a 16-bit PCM WAV file.
#pragma once

#include "ICallbackSink.h"

#include <atomic>
#include <cstdio>
#include <string>

class WavWriter : public ISampleCallback {
public:
    ~WavWriter() override;

    bool Open(const std::string& path, const SinkFormat& format);
    // Writes the final sizes into the header; the sink must no longer call OnSample.
    void Finish();
    long long DataBytes() const { return dataBytes; }
    int BytesPerSecond() const {
        return format.sampleRate * format.channels * format.bitsPerSample / 8;
    }

    void Reserved(int, int) override {}
    int OnSample(BYTE* data, int length) override;

private:
    FILE* file = nullptr;
    SinkFormat format = {};
    std::atomic<long long> dataBytes{0};
};
