#include "RecordingHost.h"

namespace {
RecordingHost* current = nullptr;
} // namespace

const char* HostFnName(HostFn fn) {
    static const char* const names[] = {
        "Open",         "Close",         "Write",          "CanWrite",  "SetVolume",
        "SetPan",       "GetOutputTime", "GetWrittenTime", "SAVSAInit", "SAVSADeInit",
        "SAAddPCMData", "VSAAddPCMData", "VSASetInfo",     "SetInfo",   "Other"};
    return names[static_cast<int>(fn)];
}

int HostOpen(int sampleRate, int channels, int bits, int bufferMs, int prebufferMs) {
    current->Record(HostFn::Open, {sampleRate, channels, bits, bufferMs, prebufferMs});
    current->bytesPerSecond = sampleRate * channels * bits / 8;
    return current->OpenResult();
}

int HostGetOutputTime() {
    current->Record(HostFn::GetOutputTime, {});
    return current->outputTime;
}

namespace {

void HostClose() {
    current->Record(HostFn::Close, {});
}

int HostWrite(char* data, int length) {
    current->Record(HostFn::Write, {length}, data);
    current->Append(data, length);
    return 0;
}

int HostCanWrite() {
    int room = current->Room();
    current->Record(HostFn::CanWrite, {room});
    return room;
}

void HostSetVolume(int volume) {
    current->Record(HostFn::SetVolume, {volume});
}
void HostSetPan(int pan) {
    current->Record(HostFn::SetPan, {pan});
}

int HostGetWrittenTime() {
    int ms = current->WrittenTimeMs();
    current->Record(HostFn::GetWrittenTime, {ms});
    return ms;
}

int HostOther() {
    current->Record(HostFn::Other, {});
    return 0;
}
void HostOtherVoid() {
    current->Record(HostFn::Other, {});
}
void HostOtherWindow(HWND) {
    current->Record(HostFn::Other, {});
}
int HostOtherInt(int) {
    return HostOther();
}
void HostOtherVoidInt(int) {
    HostOtherVoid();
}

void HostSAVSAInit(int latency, int rate) {
    current->Record(HostFn::SAVSAInit, {latency, rate});
}
void HostSAVSADeInit() {
    current->Record(HostFn::SAVSADeInit, {});
}

void HostSAAddPCMData(void* data, int channels, int bits, int timestamp) {
    current->Record(HostFn::SAAddPCMData, {channels, bits, timestamp}, data);
}

void HostVSAAddPCMData(void* data, int channels, int bits, int timestamp) {
    current->Record(HostFn::VSAAddPCMData, {channels, bits, timestamp}, data);
}

void HostVSASetInfo(int channels, int rate) {
    current->Record(HostFn::VSASetInfo, {channels, rate});
}

void HostSetInfo(int kbps, int kHz, int channels, int synched) {
    current->Record(HostFn::SetInfo, {kbps, kHz, channels, synched});
}

int HostSAGetMode() {
    return HostOther();
}
int HostSAAdd(void*, int, int) {
    return HostOther();
}
int HostVSAGetMode(int*, int*) {
    return HostOther();
}
int HostVSAAdd(void*, int) {
    return HostOther();
}
int HostDspIsActive() {
    return 0;
}
int HostDspDoSamples(short*, int count, int, int, int) {
    return count;
}

} // namespace

RecordingHost::RecordingHost(In_Module* m) : module(m) {
    InitializeCriticalSection(&lock);
    current = this;
    out.version = 0x10;
    out.description = "recording output";
    out.Config = HostOtherWindow;
    out.About = HostOtherWindow;
    out.Init = HostOtherVoid;
    out.Quit = HostOtherVoid;
    out.Open = HostOpen;
    out.Close = HostClose;
    out.Write = HostWrite;
    out.CanWrite = HostCanWrite;
    out.IsPlaying = HostOther;
    out.Pause = HostOtherInt;
    out.SetVolume = HostSetVolume;
    out.SetPan = HostSetPan;
    out.Flush = HostOtherVoidInt;
    out.GetOutputTime = HostGetOutputTime;
    out.GetWrittenTime = HostGetWrittenTime;
    if (!module)
        return;
    module->SAVSAInit = HostSAVSAInit;
    module->SAVSADeInit = HostSAVSADeInit;
    module->SAAddPCMData = HostSAAddPCMData;
    module->SAGetMode = HostSAGetMode;
    module->SAAdd = HostSAAdd;
    module->VSAAddPCMData = HostVSAAddPCMData;
    module->VSAGetMode = HostVSAGetMode;
    module->VSAAdd = HostVSAAdd;
    module->VSASetInfo = HostVSASetInfo;
    module->dsp_isactive = HostDspIsActive;
    module->dsp_dosamples = HostDspDoSamples;
    module->SetInfo = HostSetInfo;
    module->outMod = &out;
}

RecordingHost::~RecordingHost() {
    // The plug-in must not reach a host that is gone: the module is stopped before this.
    if (module)
        module->Quit();
    current = nullptr;
    DeleteCriticalSection(&lock);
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

int RecordingHost::WrittenTimeMs() {
    EnterCriticalSection(&lock);
    long long bytes = static_cast<long long>(written.size());
    LeaveCriticalSection(&lock);
    return bytesPerSecond > 0 ? static_cast<int>(bytes * 1000 / bytesPerSecond) : 0;
}

void RecordingHost::Append(const char* data, int length) {
    EnterCriticalSection(&lock);
    if (length > 0)
        written.insert(written.end(), data, data + length);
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
