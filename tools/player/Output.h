// An output the player's Out_Module record forwards to. The plug-in calls Write and CanWrite
// on the graph's streaming thread while the host thread asks GetOutputTime: every output
// guards its state with a lock of its own.
#pragma once

#include <string>

class Output {
public:
    virtual ~Output() = default;

    // Answers the latency in milliseconds, or -1 with error() set.
    virtual int Open(int sampleRate, int channels, int bitsPerSample) = 0;
    // Also called without a prior Open.
    virtual void Close() = 0;
    virtual int Write(const char* data, int length) = 0;
    // Bytes that Write would take now.
    virtual int CanWrite() = 0;
    virtual int IsPlaying() = 0;
    // Answers the previous pause state.
    virtual int Pause(int pause) = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void SetPan(int pan) = 0;
    virtual void Flush(int timeMs) = 0;
    // Milliseconds played, and written, since Open.
    virtual int GetOutputTime() = 0;
    virtual int GetWrittenTime() = 0;

    virtual const char* Name() const = 0;
    const std::string& Error() const { return error; }

protected:
    // Milliseconds that bytes of PCM last at bytesPerSecond; 0 before a format is known.
    static int Milliseconds(long long bytes, int bytesPerSecond) {
        return bytesPerSecond != 0 ? int(bytes * 1000 / bytesPerSecond) : 0;
    }

    std::string error;
};
