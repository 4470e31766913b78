#include "FakeReception.h"

#include <cstdio>
#include <cstring>

HRESULT STDMETHODCALLTYPE FakeReception::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IReceptionOptions) {
        *ppv = static_cast<IReceptionOptions*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE FakeReception::SetReceptionOptions(const ReceptionOptions* options) {
    if (!options)
        return E_POINTER;
    // The page must hand over terminated texts.
    bool terminated = std::memchr(options->interfaceAddress, 0, ReceptionAddressSize) &&
                      std::memchr(options->source, 0, ReceptionAddressSize);
    calls.push_back({terminated ? options->interfaceAddress : "(unterminated)",
                     terminated ? options->source : "(unterminated)", options->watchdogSeconds,
                     options->program, options->latencyMs});
    return setResult;
}

HRESULT STDMETHODCALLTYPE FakeReception::GetReceptionOptions(ReceptionOptions* options) {
    if (!options)
        return E_POINTER;
    std::memset(options, 0, sizeof *options);
    std::strncpy(options->interfaceAddress, interfaceAddress.c_str(), ReceptionAddressSize - 1);
    std::strncpy(options->source, source.c_str(), ReceptionAddressSize - 1);
    options->watchdogSeconds = watchdogSeconds;
    options->program = program;
    options->latencyMs = latencyMs;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeReception::GetReceptionStatus(ReceptionStatus* status) {
    if (!status)
        return E_POINTER;
    ++statusReads;
    *status = this->status;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeReception::GetRefusal(char* text, int size) {
    if (!text)
        return E_POINTER;
    if (size < 1)
        return E_INVALIDARG;
    text[0] = '\0';
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE FakeReception::SetPcmFormat(const char* format) {
    if (!format)
        return E_POINTER;
    const bool terminated = std::memchr(format, 0, ReceptionFormatSize) != nullptr;
    formatCalls.push_back(terminated ? format : "(unterminated)");
    return setResult;
}

HRESULT STDMETHODCALLTYPE FakeReception::GetPcmFormat(char* format, int size) {
    if (!format)
        return E_POINTER;
    if (size < ReceptionFormatSize)
        return E_INVALIDARG;
    std::snprintf(format, static_cast<size_t>(size), "%s", pcmFormat.c_str());
    return S_OK;
}
