// A stand-in for the source filter behind IReceptionOptions: the test sets what the page reads
// and what SetReceptionOptions answers, and sees every call the page makes.
#pragma once

#include "IReceptionOptions.h"

#include <string>
#include <utility>
#include <vector>

class FakeReception : public IReceptionOptions {
public:
    struct OptionsCall {
        std::string interfaceAddress;
        std::string source;
        int watchdogSeconds;
        int program;
        int latencyMs;
    };

    FakeReception() = default;
    virtual ~FakeReception() = default;
    FakeReception(const FakeReception&) = delete;
    FakeReception& operator=(const FakeReception&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount; }
    ULONG STDMETHODCALLTYPE Release() override { return --refCount; }

    // IReceptionOptions
    HRESULT STDMETHODCALLTYPE SetReceptionOptions(const ReceptionOptions* options) override;
    HRESULT STDMETHODCALLTYPE GetReceptionOptions(ReceptionOptions* options) override;
    HRESULT STDMETHODCALLTYPE GetReceptionStatus(ReceptionStatus* status) override;
    HRESULT STDMETHODCALLTYPE GetRefusal(char* text, int size) override;
    HRESULT STDMETHODCALLTYPE SetOutputCorrection(int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetReceptionCounts(ReceptionCounts* out) override {
        *out = counts;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPcmFormat(const char* format) override;
    HRESULT STDMETHODCALLTYPE GetPcmFormat(char* format, int size) override;
    HRESULT STDMETHODCALLTYPE SetPcmChannels(int first, int second) override {
        channelCalls.push_back({first, second});
        return setResult;
    }
    HRESULT STDMETHODCALLTYPE GetPcmChannels(int* first, int* second) override {
        *first = channels[0];
        *second = channels[1];
        return S_OK;
    }

    LONG OtherReferences() const { return refCount - 1; }

    std::string interfaceAddress = "192.0.2.1";
    std::string source = "192.0.2.7";
    int watchdogSeconds = 25;
    int program = 4;
    int latencyMs = 0;
    std::string pcmFormat = "L24/48000/2";
    // Every SetPcmFormat's text.
    std::vector<std::string> formatCalls;
    int channels[2] = {3, 4};
    // Every SetPcmChannels' pair.
    std::vector<std::pair<int, int>> channelCalls;
    ReceptionStatus status = {12, 3, ReceptionJoinSourceChecked};
    ReceptionCounts counts = {0, 0, 0, 0, 0, -1};
    HRESULT setResult = S_OK;
    std::vector<OptionsCall> calls;
    int statusReads = 0;

private:
    LONG refCount = 1;
};
