// mfplat.dll's functions through GetProcAddress.
#include "MediaFoundation.h"

#include <cstring>

#include <ComPtr.h>

namespace {

template <class Fn> Fn Resolve(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

} // namespace

MediaFoundation::~MediaFoundation() {
    if (started)
        shutdown();
}

HRESULT MediaFoundation::Start() {
    if (started)
        return S_OK;
    if (!library) {
        library = UniqueLibrary(LoadLibraryW(L"mfplat.dll"));
        if (!library)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    auto startup = Resolve<StartupFn>(library.Get(), "MFStartup");
    shutdown = Resolve<ShutdownFn>(library.Get(), "MFShutdown");
    createMediaType = Resolve<CreateMediaTypeFn>(library.Get(), "MFCreateMediaType");
    createSample = Resolve<CreateSampleFn>(library.Get(), "MFCreateSample");
    createMemoryBuffer = Resolve<CreateMemoryBufferFn>(library.Get(), "MFCreateMemoryBuffer");
    if (!startup || !shutdown || !createMediaType || !createSample || !createMemoryBuffer)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    // Lite: the decoder needs no network sources.
    HRESULT hr = startup(MF_VERSION, MFSTARTUP_LITE);
    if (FAILED(hr))
        return hr;
    started = true;
    return S_OK;
}

HRESULT MediaFoundation::CreateMediaType(IMFMediaType** type) const {
    return started ? createMediaType(type) : E_UNEXPECTED;
}

HRESULT MediaFoundation::CreateSample(IMFSample** sample) const {
    return started ? createSample(sample) : E_UNEXPECTED;
}

HRESULT MediaFoundation::CreateMemoryBuffer(DWORD capacity, IMFMediaBuffer** buffer) const {
    return started ? createMemoryBuffer(capacity, buffer) : E_UNEXPECTED;
}

HRESULT MediaFoundation::CreateFilledSample(const BYTE* data, DWORD size, DWORD capacity,
                                            IMFSample** sample) const {
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = CreateMemoryBuffer(capacity, buffer.Put());
    if (FAILED(hr))
        return hr;
    if (data && size > 0) {
        BYTE* p = nullptr;
        if (FAILED(hr = buffer->Lock(&p, nullptr, nullptr)))
            return hr;
        std::memcpy(p, data, size);
        buffer->Unlock();
    }
    if (FAILED(hr = buffer->SetCurrentLength(data ? size : 0)))
        return hr;
    ComPtr<IMFSample> created;
    if (FAILED(hr = CreateSample(created.Put())))
        return hr;
    if (FAILED(hr = created->AddBuffer(buffer.Get())))
        return hr;
    *sample = created.Detach();
    return S_OK;
}
