// A stand-in for the source filter behind IDatagramSource: the test sets what the page reads
// and sees every SetServer the page makes. Without the interface it is a bare COM object.
#pragma once

#include "IDatagramSource.h"

#include <string>
#include <vector>

class FakeSource : public IDatagramSource {
public:
    struct ServerCall {
        std::string address;
        int port;
    };

    explicit FakeSource(bool offersInterface = true) : offersInterface(offersInterface) {}
    virtual ~FakeSource() = default;
    FakeSource(const FakeSource&) = delete;
    FakeSource& operator=(const FakeSource&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDatagramSource
    HRESULT STDMETHODCALLTYPE SetServer(const char* address, int port) override;
    HRESULT STDMETHODCALLTYPE GetServer(char* address, int* port) override;
    int GetDroppedCount() override;
    int GetBufferedCount() override;
    bool IsStreamDetected() override { return false; }

    // References held by others than the test's own one.
    LONG OtherReferences() const { return refCount - 1; }

    std::string address = "10.20.30.40";
    int port = 23456;
    int dropped = 7;
    int buffered = 42;
    std::vector<ServerCall> serverCalls;
    HRESULT serverResult = S_OK; // what SetServer answers
    int reads = 0;               // calls of GetServer and the counters

private:
    const bool offersInterface;
    LONG refCount = 1;
};
