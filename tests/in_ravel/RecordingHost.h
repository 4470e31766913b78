// A stand-in for the player: an output module and visualisation functions that record every
// call with its arguments. The output's room and Open's answer can be set, and a DSP can be
// made active; the bytes written are kept for comparison with a reference decode. It holds the
// plug-in to the host's rules as it goes: a Write of more than maxWriteBytes or of more than
// CanWrite last answered, a Write that is not one block of visBlockFrames frames (or what the
// DSP made of one), a DSP handed anything but such a block, or a VSASetInfo that does not
// name Open's sample rate and channels is a breach, which the tests' fixtures check for.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "WinampModules.h"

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
    Other,
};

// The DSPs the host can make active: halve every sample, or play every frame twice.
enum class HostDsp { None, Gain, Stretch };

const char* HostFnName(HostFn fn);

struct HostCall {
    HostFn fn;
    int args[5];
    const void* data; // the PCM pointer of Write and the two feeds
    DWORD thread;
};

class RecordingHost {
public:
    // Fills the host's fields of module; only one host is attached at a time.
    explicit RecordingHost(In_Module* module);
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // What Open answers: the latency in milliseconds, or a negative number for a failure.
    void SetOpenResult(int latency);
    // What CanWrite answers; 0 makes an output that never has room.
    void SetRoom(int bytes);
    // What GetOutputTime answers.
    void SetOutputTime(int ms);
    // A buffer of capacity bytes that plays out in real time, as a sound card's does: CanWrite
    // answers what it can take now. 0 goes back to the room SetRoom set.
    void SetPlayOut(int capacityBytes);
    void SetDsp(HostDsp dsp);
    HostDsp Dsp() const { return static_cast<HostDsp>(dsp); }
    // The rules broken so far, one line each.
    std::vector<std::string> Breaches() const;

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

    // Called by the fake functions.
    void Record(HostFn fn, std::initializer_list<int> args, const void* data = nullptr);
    int Room();
    int WrittenTimeMs();
    void Append(const char* data, int length);
    void CheckWrite(int length);
    void CheckVisualisationInfo(int sampleRate, int channels);
    void CheckDsp(int frames, int answered);
    void Breach(const std::string& what);

private:
    In_Module* module;
    Out_Module out = {};
    mutable CRITICAL_SECTION lock;
    std::vector<HostCall> calls;
    std::vector<uint8_t> written;
    bool keepWritten = true;
    volatile LONG room = 1 << 20;
    volatile LONG openResult = 250;
    volatile LONG outputTime = 0;
    volatile LONG dsp = 0;
    int bytesPerSecond = 0;
    int frameBytes = 0;
    int openRate = 0, openChannels = 0;
    // The plug-in's view of the output, kept under the lock.
    int lastRoom = 0;
    int dspFrames = -1; // what the DSP answered for the block about to be written; -1: none
    int playOutCapacity = 0;
    long long playOutWritten = 0;
    double playOutPlayed = 0;
    LONGLONG playOutTick = 0;
    std::vector<std::string> breaches;

    friend int HostOpen(int, int, int, int, int);
    friend int HostGetOutputTime();
};

// Indexes of the calls of one function, in order.
std::vector<size_t> IndexesOf(const std::vector<HostCall>& calls, HostFn fn);
