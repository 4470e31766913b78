// A stand-in for the player that records every call of the output module and the
// visualisation with its arguments. The output's room and Open's answer can be set, and a DSP
// can be made active; the bytes written are kept for comparison with a reference decode. The
// host's rules are those of WinampHost, whose breaches the tests' fixtures check for.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "WinampHost.h"

enum class HostFn {
    Open,
    Close,
    Write,
    CanWrite,
    SetVolume,
    SetPan,
    GetOutputTime,
    GetWrittenTime,
    SAVSAInit,
    SAVSADeInit,
    SAAddPCMData,
    VSAAddPCMData,
    VSASetInfo,
    SetInfo,
    DspDoSamples,
    Pause,
    Flush,
    Other,
};

const char* HostFnName(HostFn fn);

struct HostCall {
    HostFn fn;
    int args[5];
    const void* data; // the PCM pointer of Write and the two feeds
    DWORD thread;
};

class RecordingHost : public WinampHost {
public:
    // Fills the host's fields of module; only one host is attached at a time.
    explicit RecordingHost(In_Module* module);
    ~RecordingHost() override;

    // What Open answers: the latency in milliseconds, or a negative number for a failure.
    void SetOpenResult(int latency);
    // What CanWrite answers; 0 makes an output that never has room.
    void SetRoom(int bytes);
    // What GetOutputTime answers.
    void SetOutputTime(int ms);
    // A buffer of capacity bytes that plays out in real time, as a sound card's does: CanWrite
    // answers what it can take now. 0 goes back to the room SetRoom set.
    void SetPlayOut(int capacityBytes);

    std::vector<HostCall> Calls() const;
    int Count(HostFn fn) const;
    std::vector<uint8_t> Written() const;
    // The bytes written so far, without copying them (a wait may ask every millisecond).
    size_t WrittenSize() const;
    // While off, writes are checked and counted but their bytes are not kept: a flood of noise
    // decodes to more audio than a 32-bit process can hold.
    void KeepWritten(bool keep);
    int OpenResult() const;
    void Clear();

protected:
    // WinampHost
    const char* OutputName() const override { return "recording output"; }
    int Open(int sampleRate, int channels, int bits, int bufferMs, int prebufferMs) override;
    void Close() override { Record(HostFn::Close, {}); }
    int Write(char* data, int length) override;
    int CanWrite() override;
    void SetVolume(int volume) override { Record(HostFn::SetVolume, {volume}); }
    void SetPan(int pan) override { Record(HostFn::SetPan, {pan}); }
    int Pause(int pause) override;
    void Flush(int timeMs) override { Record(HostFn::Flush, {timeMs}); }
    int GetOutputTime() override;
    int GetWrittenTime() override;
    void VisualisationInit(int latency, int rate) override;
    void VisualisationDeInit() override { Record(HostFn::SAVSADeInit, {}); }
    void SpectrumData(void* data, int channels, int bits, int timestamp) override;
    void WaveformData(void* data, int channels, int bits, int timestamp) override;
    void VisualisationInfo(int rate, int channels) override;
    void Info(int kbps, int kHz, int channels, int synched) override;
    void DspBlock(short* samples, int frames, int bits, int channels, int rate) override;
    int Unused() override;

private:
    void Record(HostFn fn, std::initializer_list<int> args, const void* data = nullptr);

    mutable CRITICAL_SECTION lock;
    std::vector<HostCall> calls;
    std::vector<uint8_t> written;
    bool keepWritten = true;
    volatile LONG room = 1 << 20;
    volatile LONG openResult = 250;
    volatile LONG outputTime = 0;
    volatile LONG paused = 0;
    int bytesPerSecond = 0;
    // The output's play-out, kept under the lock.
    int playOutCapacity = 0;
    long long playOutWritten = 0;
    double playOutPlayed = 0;
    LONGLONG playOutTick = 0;
};

// Indexes of the calls of one function, in order.
std::vector<size_t> IndexesOf(const std::vector<HostCall>& calls, HostFn fn);
