// A renderer on CBaseFilter and CRenderedInputPin that keeps what it receives, with knobs for
// the faults the tests provoke: a slow Receive, a refusal after some samples, no allocator or
// only its own.
#pragma once

#include <streams.h>

#include <vector>

class ConfigurableRenderer;

class ConfigurableRendererPin : public CRenderedInputPin {
public:
    ConfigurableRendererPin(ConfigurableRenderer* filter, CCritSec* lock, HRESULT* phr);

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    // IPin
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    // CBasePin overrides
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;

private:
    ConfigurableRenderer* const renderer;
};

// Says it renders (IAMFilterMiscFlags): the graph manager counts the end of stream only of
// filters that say so.
class ConfigurableRenderer : public CBaseFilter, public IAMFilterMiscFlags {
public:
    ConfigurableRenderer(LPUNKNOWN outer, HRESULT* phr);
    ~ConfigurableRenderer() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    IPin* InputPin();

    // Set before connecting or streaming.
    GUID acceptMajor;                // CheckMediaType takes this major type only
    std::vector<CMediaType> offered; // what the pin's enumerator hands out
    DWORD receiveDelayMs = 0;
    LONG refuseAfter = -1;         // Receive answers S_FALSE from this sample on
    bool noAllocator = false;      // GetAllocator fails
    bool onlyOwnAllocator = false; // NotifyAllocator refuses any allocator but its own

    // What arrived, read by the test once streaming has stopped (or under recordLock).
    CCritSec recordLock;
    std::vector<unsigned char> bytes;
    volatile LONG samples = 0;
    volatile LONG endOfStreams = 0;
    volatile LONG inReceive = 0;
    volatile LONG notifiedAllocators = 0;
    IMemAllocator* ownAllocator = nullptr; // no reference: the last one GetAllocator gave
    bool notifiedOwn = false;              // the allocator notified last was its own
    ALLOCATOR_PROPERTIES allocatorProperties = {};

private:
    friend class ConfigurableRendererPin;
    CCritSec filterLock;
    CCritSec pinLock;
    ConfigurableRendererPin* pin = nullptr;
};
