// The player's input-module and output-module records, as the host lays them out: 32-bit
// fields in a fixed order, functions in the C calling convention.
//
// The input module comes in two text forms, told apart by its version. In the ANSI form
// (version 0x100) the four entries that take a file name or write a title (GetFileInfo,
// InfoBox, IsOurFile, Play) use char text in the host's ANSI code page; in the wide form
// (the IN_UNICODE bits set, which players from Winamp 5.3 on load) the same four slots take
// UTF-16 wchar_t text. Everything else is the same in both: description and FileExtensions
// stay char text, every slot keeps its place. Our record holds each of the four slots as a
// union of its two signatures; the version says which member the host calls.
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
// The bits that mark the wide form, and its whole version.
inline constexpr int IN_UNICODE = 0x0F000000;
inline constexpr int IN_MODULE_VERSION_WIDE = IN_UNICODE | IN_MODULE_VERSION;
// The characters a title may take in GetFileInfo, its end included: the host's buffer.
inline constexpr int titleCharacters = 2048;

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
    // The text entries: the first member in the ANSI form, the W one in the wide form.
    union {
        void (*GetFileInfo)(const char* file, char* title, int* lengthMs);
        void (*GetFileInfoW)(const wchar_t* file, wchar_t* title, int* lengthMs);
    };
    union {
        int (*InfoBox)(const char* file, HWND parent);
        int (*InfoBoxW)(const wchar_t* file, HWND parent);
    };
    union {
        int (*IsOurFile)(const char* file);
        int (*IsOurFileW)(const wchar_t* file);
    };
    union {
        int (*Play)(const char* file);
        int (*PlayW)(const wchar_t* file);
    };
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

// Whether a module's version is one this host speaks, and whether it is the wide form.
inline bool IsKnownModuleVersion(int version) {
    return version == IN_MODULE_VERSION || version == IN_MODULE_VERSION_WIDE;
}
inline bool IsWideModule(const In_Module& module) {
    return (module.version & IN_UNICODE) == IN_UNICODE;
}
