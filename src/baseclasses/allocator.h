// CMemAllocator and its CMediaSample: a memory allocator whose buffers come and go without a
// call into the system. A slim lock and a condition variable guard the free list, so only a
// GetBuffer that finds no free buffer sleeps, and a release wakes it only when it sleeps.
#pragma once

#include "combase.h"

#include <strmif.h>

#include <TaskMediaType.h>

#include <vector>

class CMemAllocator;

class CMediaSample : public IMediaSample {
public:
    CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    // IUnknown: the last Release hands the sample back to its allocator.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMediaSample
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
    long STDMETHODCALLTYPE GetSize() override;
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override;
    long STDMETHODCALLTYPE GetActualDataLength() override;
    HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) override;
    // S_FALSE and null when the sample carries no type.
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
    // Null takes the type away.
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) override;

private:
    friend class CMemAllocator;
    // Back to the state of a new buffer: no times, no flags, no type, the whole buffer used.
    void Clear();

    CMemAllocator* const allocator;
    BYTE* const buffer;
    const long size;
    volatile LONG refCount = 0;
    long actual;
    bool timeValid = false;
    bool stopValid = false;
    bool mediaTimeValid = false;
    bool syncPoint = false;
    bool preroll = false;
    bool discontinuity = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    LONGLONG mediaStart = 0;
    LONGLONG mediaEnd = 0;
    TaskMediaType mediaType;
};

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr = nullptr);
    ~CMemAllocator() override;

    // A new allocator with one reference, as CoCreateInstance would answer it.
    static HRESULT Create(IMemAllocator** allocator);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemAllocator
    // cbBuffer is rounded up so that every buffer, prefix included, starts aligned.
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                            ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    // Lets every waiting GetBuffer go; the memory goes when the last sample is back.
    HRESULT STDMETHODCALLTYPE Decommit() override;
    // Waits for a free buffer unless AM_GBF_NOWAIT (then VFW_E_TIMEOUT); VFW_E_NOT_COMMITTED
    // when decommitted, also while waiting. The times are not put on the sample.
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                        REFERENCE_TIME* end, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

    // GetBuffer calls asleep for a free buffer now.
    int WaitingCount();

private:
    // Frees the samples and the memory; lock held, nothing outstanding.
    void FreeBuffers();

    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE bufferFreed = CONDITION_VARIABLE_INIT;
    ALLOCATOR_PROPERTIES properties = {};
    bool committed = false;
    int waiters = 0;
    std::vector<CMediaSample*> samples; // every sample while the memory exists
    std::vector<CMediaSample*> freeSamples;
    BYTE* memory = nullptr;
};
