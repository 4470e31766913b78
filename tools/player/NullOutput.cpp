#include "NullOutput.h"

int NullOutput::Open(int sampleRate, int channels, int bitsPerSample) {
    int rate = sampleRate * channels * bitsPerSample / 8;
    if (rate <= 0) {
        error = "the plug-in opened the output with an unusable format";
        return -1;
    }
    written = 0;
    bytesPerSecond = rate;
    paused = false;
    return 0;
}

void NullOutput::Flush(int timeMs) {
    written = static_cast<long long>(bytesPerSecond) * timeMs / 1000;
}

int NullOutput::Write(const char*, int length) {
    if (length > 0)
        written += length;
    return 0;
}

int NullOutput::GetWrittenTime() {
    return Milliseconds(written, bytesPerSecond);
}
