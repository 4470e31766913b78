// A stand-in for the player: an output module and visualisation functions that record every
// call with its arguments. The output's room and Open's answer can be set; the bytes written
// are kept for comparison with a reference decode.
#pragma once

#include <windows.h>

#include <cstdint>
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
    Other,
};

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

    std::vector<HostCall> Calls() const;
    int Count(HostFn fn) const;
    std::vector<uint8_t> Written() const;
    int OpenResult() const;
    void Clear();

    // Called by the fake functions.
    void Record(HostFn fn, std::initializer_list<int> args, const void* data = nullptr);
    int Room() const { return room; }
    int WrittenTimeMs();
    void Append(const char* data, int length);

private:
    In_Module* module;
    Out_Module out = {};
    mutable CRITICAL_SECTION lock;
    std::vector<HostCall> calls;
    std::vector<uint8_t> written;
    volatile LONG room = 1 << 20;
    volatile LONG openResult = 250;
    volatile LONG outputTime = 0;
    int bytesPerSecond = 0;

    friend int HostOpen(int, int, int, int, int);
    friend int HostGetOutputTime();
};

// Indexes of the calls of one function, in order.
std::vector<size_t> IndexesOf(const std::vector<HostCall>& calls, HostFn fn);
