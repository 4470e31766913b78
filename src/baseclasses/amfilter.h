// Filter and pin bases: CBaseFilter, CBasePin, the enumerators of their pins and media types,
// and the output and input pins that negotiate an allocator.
#pragma once

#include "combase.h"
#include "enumpositions.h"
#include "mtype.h"
#include "setup.h"
#include "wxutil.h"

#include <strmif.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include <ComPtr.h>

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // lock: the filter's state lock, owned by the derived filter.
    CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid,
                HRESULT* phr = nullptr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // Answers IBaseFilter, IMediaFilter, IPersist, IAMovieSetup and IUnknown.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // Stop deactivates the connected pins; Pause from Stopped activates them; Run from Stopped
    // pauses first, then runs the connected pins.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    // Finds a pin by its QueryId.
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    // Keeps the graph and its event sink without a reference: the graph owns the filter.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    // IAMovieSetup: registers GetSetupData's filter; S_FALSE when there is none.
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    // CBaseFilter virtuals
    virtual int GetPinCount() = 0;
    // Pin n without a reference added, or null.
    virtual CBasePin* GetPin(int n) = 0;
    virtual LONG GetPinVersion() { return pinVersion; }
    virtual HRESULT StreamTime(REFERENCE_TIME* streamTime);
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    void IncrementPinVersion() { InterlockedIncrement(&pinVersion); }
    // Tells the graph through its event sink; E_NOTIMPL when not in a graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
    BOOL IsActive();
    BOOL IsStopped() { return state == State_Stopped; }
    IFilterGraph* GetFilterGraph() { return graph; }
    FILTER_STATE GetFilterState() const { return state; }
    REFERENCE_TIME GetStartTime() const { return startTime; }

protected:
    FILTER_STATE state = State_Stopped;
    ComPtr<IReferenceClock> clock;
    REFERENCE_TIME startTime = 0;
    CCritSec* const filterLock;

private:
    CLSID clsid;
    // Weak, both: the graph holds the filter, so a reference here would be a cycle. The sink
    // is queried from the graph and released at once.
    IFilterGraph* graph = nullptr;
    IMediaEventSink* eventSink = nullptr;
    WCHAR* filterName = nullptr; // name in the graph, owned
    volatile LONG pinVersion = 1;
};

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // lock: the pin's connection lock (the filter's lock or a lock of the pin's own).
    CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    // Answers IPin, IQualityControl and IUnknown. References count on the filter.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    // The pin's name.
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    // S_OK when CheckMediaType accepts the type, S_FALSE otherwise.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;

    // IQualityControl
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // CBasePin virtuals
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Stores the connection's type.
    virtual HRESULT SetMediaType(const CMediaType* type);
    // Type at position for the enumerator: S_OK, VFW_S_NO_MORE_ITEMS past the end.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    virtual LONG GetMediaTypeVersion() { return typeVersion; }
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT CompleteConnect(IPin* receivePin) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }
    // Called as the filter leaves Stopped, enters Stopped, and runs.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME start) { return S_OK; }

    void IncrementTypeVersion() { InterlockedIncrement(&typeVersion); }
    BOOL IsConnected() const { return connected ? TRUE : FALSE; }
    IPin* GetConnected() const { return connected.Get(); }
    BOOL IsStopped() const { return filter->IsStopped(); }
    LPCWSTR Name() const { return pinName; }
    PIN_DIRECTION Direction() const { return direction; }
    CBaseFilter* Filter() const { return filter; }
    REFERENCE_TIME CurrentStartTime() const { return segmentStart; }
    REFERENCE_TIME CurrentStopTime() const { return segmentStop; }
    double CurrentRate() const { return segmentRate; }

protected:
    // The connection logic: one type tried, or every type of both enumerators.
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial);

    // Weak: the filter owns the pin, and the pin's references count on the filter.
    CBaseFilter* const filter;
    CCritSec* const pinLock;
    WCHAR* pinName = nullptr;
    const PIN_DIRECTION direction;
    ComPtr<IPin> connected;
    CMediaType mt; // the connection's (or the pin's current) media type
    REFERENCE_TIME segmentStart = 0;
    REFERENCE_TIME segmentStop = MAXLONGLONG;
    double segmentRate = 1.0;
    // Weak: the quality sink belongs to the graph, and a reference could make a cycle.
    IQualityControl* qualitySink = nullptr;

private:
    volatile LONG typeVersion = 1;
};

// A filter's pins through GetPinCount and GetPin, each handed out with a reference.
struct PinPositions {
    using Owner = CBaseFilter;
    using Interface = IEnumPins;
    using Item = IPin*;
    static LPCTSTR Name() { return TEXT("Pin enumerator"); }
    static REFIID Iid() { return IID_IEnumPins; }
    static LONG Version(CBaseFilter* filter) { return filter->GetPinVersion(); }
    static bool Has(CBaseFilter* filter, int position) { return position < filter->GetPinCount(); }
    static bool Fetch(CBaseFilter* filter, int position, IPin** pin);
};
using CEnumPins = CPositionEnum<PinPositions>;

// A pin's media types through GetMediaType(position), each handed out as a task-allocated copy
// that the caller frees with DeleteMediaType.
struct MediaTypePositions {
    using Owner = CBasePin;
    using Interface = IEnumMediaTypes;
    using Item = AM_MEDIA_TYPE*;
    static LPCTSTR Name() { return TEXT("Media type enumerator"); }
    static REFIID Iid() { return IID_IEnumMediaTypes; }
    static LONG Version(CBasePin* pin) { return pin->GetMediaTypeVersion(); }
    static bool Has(CBasePin* pin, int position);
    static bool Fetch(CBasePin* pin, int position, AM_MEDIA_TYPE** type);
};
using CEnumMediaTypes = CPositionEnum<MediaTypePositions>;

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   LPCWSTR pinName);
    ~CBaseOutputPin() override;

    // Negotiates the allocator once the types agree.
    HRESULT CompleteConnect(IPin* receivePin) override;
    // Our own memory allocator (InitAllocator) first, else the downstream pin's; DecideBufferSize
    // sets its properties and the downstream pin is told with NotifyAllocator.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** allocator);
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags);
    // Receive on the downstream pin; VFW_E_NOT_CONNECTED without one.
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // The downstream pin must have IMemInputPin.
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    // Commit and decommit the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // An output pin takes no stream calls from upstream.
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }

protected:
    // While connected: the allocator agreed on and the downstream pin's IMemInputPin.
    ComPtr<IMemAllocator> allocator;
    ComPtr<IMemInputPin> inputPin;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                  LPCWSTR pinName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    // Adds IMemInputPin.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    // Creates one of our memory allocators when none has been given.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // The streaming check; derived pins call it or not.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    // Receive for each sample in order, up to the first answer other than S_OK.
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count,
                                              long* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // IPin
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // Decommits and releases the allocator.
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // VFW_E_WRONG_STATE when stopped, S_FALSE when flushing, VFW_E_RUNTIME_ERROR after a
    // run-time error, else S_OK.
    virtual HRESULT CheckStreaming();

    BOOL IsFlushing() const { return flushing; }
    BOOL IsReadOnly() const { return readOnly; }

protected:
    ComPtr<IMemAllocator> allocator;
    BOOL readOnly = FALSE;
    volatile BOOL flushing = FALSE;
    BOOL runTimeError = FALSE;
};
