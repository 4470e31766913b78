// The player's input-module and output-module records, as the host lays them out: 32-bit
// fields in a fixed order, functions in the C calling convention.
#pragma once

#include <windows.h>

struct Out_Module {
    int version;
    const char* description;
    intptr_t id;
    HWND hMainWindow;
    HINSTANCE hDllInstance;
    void (*Config)(HWND parent);
    void (*About)(HWND parent);
    void (*Init)();
    void (*Quit)();
    // Answers the latency in milliseconds, negative on failure.
    int (*Open)(int sampleRate, int channels, int bitsPerSample, int bufferLengthMs,
                int prebufferMs);
    void (*Close)();
    // At most maxWriteBytes per call.
    int (*Write)(char* data, int length);
    int (*CanWrite)();
    int (*IsPlaying)();
    int (*Pause)(int pause);
    void (*SetVolume)(int volume);
    void (*SetPan)(int pan);
    void (*Flush)(int timeMs);
    int (*GetOutputTime)();
    int (*GetWrittenTime)();
};

inline constexpr int IN_MODULE_VERSION = 0x100;

// The most an output takes in one Write.
inline constexpr int maxWriteBytes = 8192;
// The sample frames a visualisation feed reads from each block it is given.
inline constexpr int visBlockFrames = 576;

struct In_Module {
    int version;
    const char* description;
    HWND hMainWindow;
    HINSTANCE hDllInstance;
    const char* FileExtensions;
    int is_seekable;
    int UsesOutputPlug;
    void (*Config)(HWND parent);
    void (*About)(HWND parent);
    void (*Init)();
    void (*Quit)();
    void (*GetFileInfo)(const char* file, char* title, int* lengthMs);
    int (*InfoBox)(const char* file, HWND parent);
    int (*IsOurFile)(const char* file);
    int (*Play)(const char* file);
    void (*Pause)();
    void (*UnPause)();
    int (*IsPaused)();
    void (*Stop)();
    int (*GetLength)();
    int (*GetOutputTime)();
    void (*SetOutputTime)(int timeMs);
    void (*SetVolume)(int volume);
    void (*SetPan)(int pan);

    // Filled by the host.
    void (*SAVSAInit)(int latency, int sampleRate);
    void (*SAVSADeInit)();
    void (*SAAddPCMData)(void* data, int channels, int bitsPerSample, int timestamp);
    int (*SAGetMode)();
    int (*SAAdd)(void* data, int timestamp, int type);
    void (*VSAAddPCMData)(void* data, int channels, int bitsPerSample, int timestamp);
    int (*VSAGetMode)(int* specChannels, int* waveChannels);
    int (*VSAAdd)(void* data, int timestamp);
    // The sample rate first: older declarations of the host had the two swapped.
    void (*VSASetInfo)(int sampleRate, int channels);
    int (*dsp_isactive)();
    // Works on frameCount sample frames in place and answers how many frames it left there,
    // up to twice as many as it was given.
    int (*dsp_dosamples)(short* samples, int frameCount, int bitsPerSample, int channels,
                         int sampleRate);

    void (*EQSet)(int on, char data[10], int preamp);

    void (*SetInfo)(int kbps, int kHz, int channels, int synched);
    Out_Module* outMod;
};
