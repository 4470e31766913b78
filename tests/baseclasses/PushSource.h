// A push source on CSource/CSourceStream: delivers a byte stream in samples of a fixed size,
// with the media type it is given, then ends the stream the way its script says.
#pragma once

#include <streams.h>

#include <vector>

struct PushScript {
    CMediaType type;                // the one type the pin offers
    std::vector<GUID> alsoAccepted; // more subtypes CheckMediaType takes (same major type)
    std::vector<unsigned char> bytes;
    size_t sampleSize = 1024;
    bool endless = false;      // samples of zeros without end
    HRESULT endWith = S_FALSE; // FillBuffer's answer once the bytes are out
};

class PushSource;

class PushStream : public CSourceStream {
public:
    PushStream(HRESULT* phr, PushSource* filter);

    volatile LONG threadsCreated = 0;
    volatile LONG threadsDestroyed = 0;
    volatile LONG samplesDelivered = 0;
    ALLOCATOR_PROPERTIES granted = {};

protected:
    // CSourceStream overrides
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    // CBaseOutputPin overrides
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Deliver(IMediaSample* sample) override;

private:
    PushSource* const source;
    size_t offset = 0;
};

class PushSource : public CSource {
public:
    PushSource(LPUNKNOWN outer, HRESULT* phr);

    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    // Set before the graph pauses; the streaming thread reads it.
    PushScript script;
    PushStream* Stream() { return stream; }
    // The output pin with a reference added.
    IPin* OutputPin();

private:
    PushStream* stream = nullptr; // owned by CSource's pin array
};
