// Writes the PCM to a WAV file (16-bit samples, or 24-bit ones in a WAVE_FORMAT_EXTENSIBLE file
// when the plug-in opens it at 24 bits) and behaves towards the plug-in like a sound device: a
// buffer of about two seconds that plays out in real time, holds still while paused, and loses what
// has not played at a Flush, so the file is what a listener would have heard. A reopen at the
// same format goes on in the same file; one at another format (the stream changed its rate or
// channels) starts the next part beside it: out.wav, out-2.wav, out-3.wav, ...
#pragma once

#include "Output.h"
#include "RealTimeBuffer.h"

#include <cstdio>
#include <mutex>
#include <string>

class WavOutput : public Output {
public:
    explicit WavOutput(std::string path, int clockPpm = 0) : path(std::move(path)) {
        buffer.SetClockPpm(clockPpm);
    }
    ~WavOutput() override;

    int Open(int sampleRate, int channels, int bitsPerSample) override;
    void Close() override;
    int Write(const char* data, int length) override;
    int CanWrite() override;
    int IsPlaying() override;
    int Pause(int pause) override;
    void SetVolume(int) override {}
    void SetPan(int) override {}
    void Flush(int timeMs) override;
    int GetOutputTime() override;
    int GetWrittenTime() override;
    const char* Name() const override { return "wav"; }

    static constexpr int BufferMs = 2000;
    // A 16-bit file's header, and a 24-bit one's (WAVE_FORMAT_EXTENSIBLE).
    static constexpr int HeaderBytes = 44;
    static constexpr int MaxHeaderBytes = 68;
    // The file of the part'th format: path itself for the first, then "-2", "-3", ... before
    // its extension.
    static std::string PartPath(const std::string& path, int part);

private:
    void FinishFile();

    std::mutex lock;
    std::string path;
    FILE* file = nullptr;
    RealTimeBuffer buffer;
    long long dataBytes = 0;
    int headerBytes = HeaderBytes;
    // The parts made so far; the last one's format below.
    int part = 0;
    int formatSampleRate = 0;
    int formatChannels = 0;
    int formatBits = 0;
};
