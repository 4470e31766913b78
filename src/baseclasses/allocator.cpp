// CMemAllocator: fixed buffers handed out and taken back under a slim lock.
#include "allocator.h"

#include "mtype.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <new>
#include <utility>

// Hands out fixed-size media buffers carved from one memory block and takes them back for reuse.
// SetProperties fixes the layout, Commit builds the block with one CMediaSample per buffer, and
// GetBuffer takes a sample off the free list with a count of one. The sample's last Release leads
// to ReleaseBuffer, which clears it and puts it back. Decommit stops the supply, but the block
// lives on until no sample is out. One lock guards the lists, the properties and the waiter count.
CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size)
    : allocator(allocator), buffer(buffer), size(size), actual(size) {}

CMediaSample::~CMediaSample() = default;

// ReleaseBuffer runs this before the sample rejoins the free list, so the next GetBuffer inherits
// nothing. Old time values stay in their fields, but the cleared flags keep the getters from
// reading them.
void CMediaSample::Clear() {
    actual = size;
    timeValid = stopValid = mediaTimeValid = false;
    syncPoint = preroll = discontinuity = false;
    mediaType.Reset();
}

HRESULT STDMETHODCALLTYPE CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample)) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CMediaSample::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refCount));
}

ULONG STDMETHODCALLTYPE CMediaSample::Release() {
    LONG count = InterlockedDecrement(&refCount);
    if (count == 0)
        allocator->ReleaseBuffer(this);
    // Answered from the local: ReleaseBuffer may have deleted this sample if the allocator was
    // decommitted.
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetPointer(BYTE** result) {
    if (!result)
        return E_POINTER;
    *result = buffer;
    return S_OK;
}

long STDMETHODCALLTYPE CMediaSample::GetSize() {
    return size;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetTime(REFERENCE_TIME* startTime,
                                                REFERENCE_TIME* endTime) {
    if (!startTime || !endTime)
        return E_POINTER;
    if (!timeValid)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *startTime = start;
    // A start of 500 without a stop is answered as 500 to 501, with a success code that tells the
    // caller no stop was set.
    if (!stopValid) {
        *endTime = start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *endTime = end;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetTime(REFERENCE_TIME* startTime,
                                                REFERENCE_TIME* endTime) {
    timeValid = startTime != nullptr;
    // A stop counts only together with a start; a null start clears both.
    stopValid = startTime && endTime;
    if (startTime)
        start = *startTime;
    if (stopValid)
        end = *endTime;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsSyncPoint() {
    return syncPoint ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetSyncPoint(BOOL value) {
    syncPoint = value != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsPreroll() {
    return preroll ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetPreroll(BOOL value) {
    preroll = value != FALSE;
    return S_OK;
}

long STDMETHODCALLTYPE CMediaSample::GetActualDataLength() {
    return actual;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetActualDataLength(long length) {
    if (length < 0 || length > size)
        return VFW_E_BUFFER_OVERFLOW;
    actual = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (!mediaType)
        return S_FALSE;
    *type = CreateMediaType(mediaType.Get());
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    TaskMediaType copy;
    if (type) {
        // Copied before the member is touched, so running out of memory leaves the old type in
        // place.
        copy = TaskMediaType(CreateMediaType(type));
        if (!copy)
            return E_OUTOFMEMORY;
    }
    mediaType = std::move(copy);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsDiscontinuity() {
    return discontinuity ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetDiscontinuity(BOOL value) {
    discontinuity = value != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaTime(LONGLONG* startTime, LONGLONG* endTime) {
    if (!startTime || !endTime)
        return E_POINTER;
    if (!mediaTimeValid)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *startTime = mediaStart;
    *endTime = mediaEnd;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaTime(LONGLONG* startTime, LONGLONG* endTime) {
    // Unlike in SetTime, a start alone is not kept.
    if (!startTime || !endTime) {
        mediaTimeValid = false;
        return S_OK;
    }
    mediaTimeValid = true;
    mediaStart = *startTime;
    mediaEnd = *endTime;
    return S_OK;
}

namespace {

// Holds the lock for a scope, so each early return releases it. SleepConditionVariableSRW returns
// with the lock held again, which keeps the pairing intact in GetBuffer.
class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK* lock) : lock(lock) { AcquireSRWLockExclusive(lock); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(lock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK* const lock;
};

} // namespace

CMemAllocator::CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
    // Every sample handed out holds a reference, so none is outstanding here.
    FreeBuffers();
}

HRESULT CMemAllocator::Create(IMemAllocator** result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    auto* created = new (std::nothrow) CMemAllocator(TEXT("CMemAllocator"), nullptr);
    if (!created)
        return E_OUTOFMEMORY;
    return created->NonDelegatingQueryInterface(IID_IMemAllocator,
                                                reinterpret_cast<void**>(result));
}

HRESULT STDMETHODCALLTYPE CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMemAllocator))
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                       ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual)
        return E_POINTER;
    ExclusiveLock guard(&lock);
    if (committed)
        return VFW_E_ALREADY_COMMITTED;
    // After a Decommit with samples still out, the next Commit reuses the old block and its
    // stride, so a new layout is refused until that block is freed.
    if (memory)
        return VFW_E_BUFFERS_OUTSTANDING;
    const long align = request->cbAlign;
    // A power of two has a single bit set: 16 & 15 is 0, while 24 & 23 is 16 and is refused.
    if (align <= 0 || (align & (align - 1)) != 0)
        return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    properties = *request;
    const long whole = request->cbBuffer + request->cbPrefix;
    // Prefix plus buffer is rounded up to whole alignment units, then the prefix is taken off
    // again. For 1000 bytes, prefix 4 and alignment 16, 1004 becomes 1008 and cbBuffer 1004; the
    // stride of 1008 keeps each data pointer aligned.
    properties.cbBuffer = (whole + align - 1) / align * align - request->cbPrefix;
    *actual = properties;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props)
        return E_POINTER;
    ExclusiveLock guard(&lock);
    *props = properties;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Commit() {
    ExclusiveLock guard(&lock);
    if (committed)
        return S_OK;
    // Also the answer before SetProperties has succeeded, when cbAlign is still zero and would
    // break the modulo below.
    if (properties.cBuffers <= 0 || properties.cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    // Samples still out from before a Decommit keep the memory: it is used again.
    if (!memory) {
        const size_t stride = static_cast<size_t>(properties.cbPrefix + properties.cbBuffer);
        const size_t align = static_cast<size_t>(properties.cbAlign);
        memory = new (std::nothrow) BYTE[stride * properties.cBuffers + align];
        if (!memory)
            return E_OUTOFMEMORY;
        BYTE* first = memory + properties.cbPrefix;
        // Aligns the data, not the prefix before it. With alignment 16 and an address 4 past a
        // multiple, (16 - 4) % 16 adds 12; an aligned address adds 0. The extra align bytes in the
        // allocation cover the shift.
        first += (align - reinterpret_cast<UINT_PTR>(first) % align) % align;
        for (long i = 0; i < properties.cBuffers; i++) {
            auto* sample =
                new (std::nothrow) CMediaSample(this, first + stride * i, properties.cbBuffer);
            if (!sample) {
                FreeBuffers();
                return E_OUTOFMEMORY;
            }
            samples.push_back(sample);
            freeSamples.push_back(sample);
        }
    }
    committed = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Decommit() {
    ExclusiveLock guard(&lock);
    if (!committed)
        return S_OK;
    committed = false;
    if (waiters > 0)
        WakeAllConditionVariable(&bufferFreed);
    if (freeSamples.size() == samples.size())
        FreeBuffers();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetBuffer(IMediaSample** result, REFERENCE_TIME*,
                                                   REFERENCE_TIME*, DWORD flags) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    CMediaSample* sample = nullptr;
    {
        ExclusiveLock guard(&lock);
        // The sleep gives up the lock, and another caller may take the freed buffer or Decommit
        // may run before this thread has it back, so both conditions are tested again after each
        // wake.
        for (;;) {
            if (!committed)
                return VFW_E_NOT_COMMITTED;
            if (!freeSamples.empty())
                break;
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            ++waiters;
            SleepConditionVariableSRW(&bufferFreed, &lock, INFINITE, 0);
            --waiters;
        }
        sample = freeSamples.back();
        freeSamples.pop_back();
        sample->refCount = 1;
    }
    // The sample keeps its allocator alive until it comes back.
    NonDelegatingAddRef();
    *result = sample;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::ReleaseBuffer(IMediaSample* given) {
    if (!given)
        return E_POINTER;
    {
        ExclusiveLock guard(&lock);
        auto* sample = static_cast<CMediaSample*>(given);
        // Refuses a sample that is not this allocator's or is already back; a second entry in the
        // free list would give one buffer to two callers.
        if (std::find(samples.begin(), samples.end(), sample) == samples.end() ||
            std::find(freeSamples.begin(), freeSamples.end(), sample) != freeSamples.end())
            return E_INVALIDARG;
        sample->Clear();
        freeSamples.push_back(sample);
        // When decommitted, the last sample to come back frees the block. Otherwise one wake is
        // enough, since one buffer came free.
        if (!committed && freeSamples.size() == samples.size())
            FreeBuffers();
        else if (waiters > 0)
            WakeConditionVariable(&bufferFreed);
    }
    // Drops the reference taken in GetBuffer. It may be the last and destroy the allocator, lock
    // included, so it waits until the guard's scope has ended, and no member is touched
    // afterwards.
    NonDelegatingRelease();
    return S_OK;
}

int CMemAllocator::WaitingCount() {
    ExclusiveLock guard(&lock);
    return waiters;
}

// Also clears up a Commit that failed halfway: the samples made so far go, and the null memory
// lets a later Commit build afresh. With nothing allocated it does nothing.
void CMemAllocator::FreeBuffers() {
    for (CMediaSample* sample : samples)
        delete sample;
    samples.clear();
    freeSamples.clear();
    delete[] memory;
    memory = nullptr;
}
