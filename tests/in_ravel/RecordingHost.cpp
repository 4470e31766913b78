#include "RecordingHost.h"

const char* HostFnName(HostFn fn) {
    static const char* const names[] = {
        "Open",         "Close",         "Write",          "CanWrite",  "SetVolume",
        "SetPan",       "GetOutputTime", "GetWrittenTime", "SAVSAInit", "SAVSADeInit",
        "SAAddPCMData", "VSAAddPCMData", "VSASetInfo",     "SetInfo",   "DspDoSamples",
        "Pause",        "Flush",         "Other"};
    return names[static_cast<int>(fn)];
}

RecordingHost::RecordingHost(In_Module* module) {
    InitializeCriticalSection(&lock);
    Attach(module);
}

RecordingHost::~RecordingHost() {
    // The plug-in must not reach a host that is gone: the module is stopped before this.
    QuitPlugin();
    DeleteCriticalSection(&lock);
}

int RecordingHost::Open(int sampleRate, int channels, int bits, int bufferMs, int prebufferMs) {
    Record(HostFn::Open, {sampleRate, channels, bits, bufferMs, prebufferMs});
    EnterCriticalSection(&lock);
    bytesPerSecond = sampleRate * channels * bits / 8;
    playOutWritten = 0;
    playOutPlayed = 0;
    playOutTick = 0;
    LeaveCriticalSection(&lock);
    return OpenResult();
}

int RecordingHost::Write(char* data, int length) {
    Record(HostFn::Write, {length}, data);
    EnterCriticalSection(&lock);
    if (length > 0) {
        playOutWritten += length;
        if (keepWritten)
            written.insert(written.end(), data, data + length);
    }
    LeaveCriticalSection(&lock);
    return 0;
}

int RecordingHost::CanWrite() {
    EnterCriticalSection(&lock);
    int answer = room;
    if (playOutCapacity > 0) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        if (playOutTick != 0)
            playOutPlayed += static_cast<double>(now.QuadPart - playOutTick) /
                             static_cast<double>(frequency.QuadPart) * bytesPerSecond;
        playOutTick = now.QuadPart;
        // An empty buffer plays nothing: it under-runs, as a sound card does.
        if (playOutPlayed > static_cast<double>(playOutWritten))
            playOutPlayed = static_cast<double>(playOutWritten);
        long long held = playOutWritten - static_cast<long long>(playOutPlayed);
        answer = held >= playOutCapacity ? 0 : static_cast<int>(playOutCapacity - held);
    }
    LeaveCriticalSection(&lock);
    Record(HostFn::CanWrite, {answer});
    return answer;
}

int RecordingHost::Pause(int pause) {
    Record(HostFn::Pause, {pause});
    return InterlockedExchange(&paused, pause != 0 ? 1 : 0);
}

int RecordingHost::GetOutputTime() {
    Record(HostFn::GetOutputTime, {});
    return outputTime;
}

int RecordingHost::GetWrittenTime() {
    EnterCriticalSection(&lock);
    long long bytes = static_cast<long long>(written.size());
    LeaveCriticalSection(&lock);
    int ms = bytesPerSecond > 0 ? static_cast<int>(bytes * 1000 / bytesPerSecond) : 0;
    Record(HostFn::GetWrittenTime, {ms});
    return ms;
}

void RecordingHost::VisualisationInit(int latency, int rate) {
    Record(HostFn::SAVSAInit, {latency, rate});
}

void RecordingHost::SpectrumData(void* data, int channels, int bits, int timestamp) {
    Record(HostFn::SAAddPCMData, {channels, bits, timestamp}, data);
}

void RecordingHost::WaveformData(void* data, int channels, int bits, int timestamp) {
    Record(HostFn::VSAAddPCMData, {channels, bits, timestamp}, data);
}

void RecordingHost::VisualisationInfo(int rate, int channels) {
    Record(HostFn::VSASetInfo, {rate, channels});
}

void RecordingHost::Info(int kbps, int kHz, int channels, int synched) {
    Record(HostFn::SetInfo, {kbps, kHz, channels, synched});
}

void RecordingHost::DspBlock(short* samples, int frames, int bits, int channels, int rate) {
    Record(HostFn::DspDoSamples, {frames, bits, channels, rate}, samples);
}

int RecordingHost::Unused() {
    Record(HostFn::Other, {});
    return 0;
}

void RecordingHost::SetPlayOut(int capacityBytes) {
    EnterCriticalSection(&lock);
    playOutCapacity = capacityBytes;
    playOutWritten = 0;
    playOutPlayed = 0;
    playOutTick = 0;
    LeaveCriticalSection(&lock);
}

void RecordingHost::KeepWritten(bool keep) {
    EnterCriticalSection(&lock);
    keepWritten = keep;
    LeaveCriticalSection(&lock);
}

size_t RecordingHost::WrittenSize() const {
    EnterCriticalSection(&lock);
    const size_t size = written.size();
    LeaveCriticalSection(&lock);
    return size;
}

void RecordingHost::SetOpenResult(int latency) {
    InterlockedExchange(&openResult, latency);
}
void RecordingHost::SetRoom(int bytes) {
    InterlockedExchange(&room, bytes);
}
void RecordingHost::SetOutputTime(int ms) {
    InterlockedExchange(&outputTime, ms);
}
int RecordingHost::OpenResult() const {
    return openResult;
}

void RecordingHost::Record(HostFn fn, std::initializer_list<int> args, const void* data) {
    HostCall call = {fn, {}, data, GetCurrentThreadId()};
    int i = 0;
    for (int a : args)
        call.args[i++] = a;
    EnterCriticalSection(&lock);
    calls.push_back(call);
    LeaveCriticalSection(&lock);
}

std::vector<HostCall> RecordingHost::Calls() const {
    EnterCriticalSection(&lock);
    std::vector<HostCall> copy = calls;
    LeaveCriticalSection(&lock);
    return copy;
}

int RecordingHost::Count(HostFn fn) const {
    int n = 0;
    EnterCriticalSection(&lock);
    for (const HostCall& c : calls)
        n += c.fn == fn;
    LeaveCriticalSection(&lock);
    return n;
}

std::vector<uint8_t> RecordingHost::Written() const {
    EnterCriticalSection(&lock);
    std::vector<uint8_t> copy = written;
    LeaveCriticalSection(&lock);
    return copy;
}

void RecordingHost::Clear() {
    EnterCriticalSection(&lock);
    calls.clear();
    written.clear();
    LeaveCriticalSection(&lock);
}

std::vector<size_t> IndexesOf(const std::vector<HostCall>& calls, HostFn fn) {
    std::vector<size_t> at;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].fn == fn)
            at.push_back(i);
    return at;
}
