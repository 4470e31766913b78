/*
 * Reduces the plug-in's output calls to running totals: Open stores the byte rate, and
 * GetWrittenTime turns the bytes added by Write into milliseconds with it.
 */
#include "CountingHost.h"

CountingHost::CountingHost(In_Module* module) {
    Attach(module);
}

CountingHost::~CountingHost() {
    // The plug-in must not reach a host that is gone.
    QuitPlugin();
}

int CountingHost::Open(int sampleRate, int channels, int bits, int, int) {
    InterlockedExchange(&bytesPerSecond, sampleRate * channels * bits / 8);
    InterlockedIncrement(&opens);
    return 250;
}

int CountingHost::Write(char*, int length) {
    InterlockedExchangeAdd(&written, length);
    InterlockedIncrement(&writes);
    return 0;
}

int CountingHost::GetWrittenTime() {
    const LONG rate = bytesPerSecond;
    // At 44100 Hz, stereo, 16 bits the rate is 176400, so 88200 bytes give 500 ms; before the
    // first Open the answer is 0.
    return rate > 0 ? static_cast<int>(static_cast<long long>(written) * 1000 / rate) : 0;
}
