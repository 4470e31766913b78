// Media Foundation's platform functions, loaded from mfplat.dll when the AAC decoder first needs
// them: a Windows without Media Foundation (the N editions) still loads Pcmdock.ax and its sink,
// and only the decoder refuses to connect. One object per filter, holding its MFStartup.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>

#include <Handles.h>

class MediaFoundation {
public:
    MediaFoundation() = default;
    ~MediaFoundation();
    MediaFoundation(const MediaFoundation&) = delete;
    MediaFoundation& operator=(const MediaFoundation&) = delete;

    // Loads the library and starts Media Foundation once; S_OK from then on.
    HRESULT Start();

    HRESULT CreateMediaType(IMFMediaType** type) const;
    HRESULT CreateSample(IMFSample** sample) const;
    HRESULT CreateMemoryBuffer(DWORD capacity, IMFMediaBuffer** buffer) const;
    // A sample of one memory buffer holding size bytes of data (none when data is null) in
    // capacity bytes.
    HRESULT CreateFilledSample(const BYTE* data, DWORD size, DWORD capacity,
                               IMFSample** sample) const;

private:
    using StartupFn = HRESULT(WINAPI*)(ULONG, DWORD);
    using ShutdownFn = HRESULT(WINAPI*)();
    using CreateMediaTypeFn = HRESULT(WINAPI*)(IMFMediaType**);
    using CreateSampleFn = HRESULT(WINAPI*)(IMFSample**);
    using CreateMemoryBufferFn = HRESULT(WINAPI*)(DWORD, IMFMediaBuffer**);

    UniqueLibrary library;
    bool started = false;
    ShutdownFn shutdown = nullptr;
    CreateMediaTypeFn createMediaType = nullptr;
    CreateSampleFn createSample = nullptr;
    CreateMemoryBufferFn createMemoryBuffer = nullptr;
};
