#include "RecordingHost.h"

namespace {
RecordingHost* current = nullptr;
} // namespace

const char* HostFnName(HostFn fn) {
    static const char* const names[] = {
        "Open",       "Close",       "Write",         "CanWrite",
        "SetVolume",  "SetPan",      "GetOutputTime", "GetWrittenTime",
        "SAVSAInit",  "SAVSADeInit", "SAAddPCMData",  "VSAAddPCMData",
        "VSASetInfo", "SetInfo",     "DspDoSamples",  "Other"};
    return names[static_cast<int>(fn)];
}

int HostOpen(int sampleRate, int channels, int bits, int bufferMs, int prebufferMs) {
    current->Record(HostFn::Open, {sampleRate, channels, bits, bufferMs, prebufferMs});
    EnterCriticalSection(&current->lock);
    current->bytesPerSecond = sampleRate * channels * bits / 8;
    current->frameBytes = channels * bits / 8;
    current->openRate = sampleRate;
    current->openChannels = channels;
    current->playOutWritten = 0;
    current->playOutPlayed = 0;
    current->playOutTick = 0;
    LeaveCriticalSection(&current->lock);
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
    current->CheckWrite(length);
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

void HostVSASetInfo(int rate, int channels) {
    current->Record(HostFn::VSASetInfo, {rate, channels});
    current->CheckVisualisationInfo(rate, channels);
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
    return current->Dsp() != HostDsp::None;
}

int HostDspDoSamples(short* samples, int frames, int bits, int channels, int rate) {
    current->Record(HostFn::DspDoSamples, {frames, bits, channels, rate}, samples);
    int answer = frames;
    if (bits == 16 && channels > 0 && frames > 0) {
        if (current->Dsp() == HostDsp::Gain) {
            for (int i = 0; i < frames * channels; ++i)
                samples[i] = static_cast<short>(samples[i] / 2);
        } else if (current->Dsp() == HostDsp::Stretch) {
            // From the end, so that no frame is overwritten before it is copied.
            for (int f = frames - 1; f >= 0; --f)
                for (int c = 0; c < channels; ++c)
                    samples[(2 * f + 1) * channels + c] = samples[2 * f * channels + c] =
                        samples[f * channels + c];
            answer = 2 * frames;
        }
    }
    current->CheckDsp(frames, answer);
    return answer;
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

void RecordingHost::SetPlayOut(int capacityBytes) {
    EnterCriticalSection(&lock);
    playOutCapacity = capacityBytes;
    playOutWritten = 0;
    playOutPlayed = 0;
    playOutTick = 0;
    LeaveCriticalSection(&lock);
}

void RecordingHost::SetDsp(HostDsp d) {
    InterlockedExchange(&dsp, static_cast<LONG>(d));
}

int RecordingHost::Room() {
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
    lastRoom = answer;
    LeaveCriticalSection(&lock);
    return answer;
}

void RecordingHost::Breach(const std::string& what) {
    // The caller holds the lock. A handful tells the story.
    if (breaches.size() < 10)
        breaches.push_back(what);
}

void RecordingHost::CheckWrite(int length) {
    EnterCriticalSection(&lock);
    const int frames = dspFrames >= 0 ? dspFrames : visBlockFrames;
    const int expected = frames * frameBytes;
    if (length > maxWriteBytes)
        Breach("a Write of " + std::to_string(length) + " bytes, over " +
               std::to_string(maxWriteBytes));
    if (length > lastRoom)
        Breach("a Write of " + std::to_string(length) + " bytes where CanWrite answered " +
               std::to_string(lastRoom));
    if (length != expected)
        Breach("a Write of " + std::to_string(length) + " bytes, not the block of " +
               std::to_string(expected));
    dspFrames = -1;
    if (length > 0)
        playOutWritten += length;
    LeaveCriticalSection(&lock);
}

void RecordingHost::CheckVisualisationInfo(int rate, int channels) {
    EnterCriticalSection(&lock);
    if (rate != openRate || channels != openChannels)
        Breach("VSASetInfo(" + std::to_string(rate) + ", " + std::to_string(channels) +
               ") after Open(" + std::to_string(openRate) + ", " + std::to_string(openChannels) +
               ")");
    LeaveCriticalSection(&lock);
}

void RecordingHost::CheckDsp(int frames, int answered) {
    EnterCriticalSection(&lock);
    if (frames != visBlockFrames)
        Breach("a DSP handed " + std::to_string(frames) + " frames, not " +
               std::to_string(visBlockFrames));
    dspFrames = answered;
    LeaveCriticalSection(&lock);
}

std::vector<std::string> RecordingHost::Breaches() const {
    EnterCriticalSection(&lock);
    std::vector<std::string> copy = breaches;
    LeaveCriticalSection(&lock);
    return copy;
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

int RecordingHost::WrittenTimeMs() {
    EnterCriticalSection(&lock);
    long long bytes = static_cast<long long>(written.size());
    LeaveCriticalSection(&lock);
    return bytesPerSecond > 0 ? static_cast<int>(bytes * 1000 / bytesPerSecond) : 0;
}

void RecordingHost::Append(const char* data, int length) {
    EnterCriticalSection(&lock);
    if (length > 0 && keepWritten)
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
