// CMemAllocator and its samples: properties, commit and decommit, buffers that run out and come
// back, waits that a release or a decommit ends, and what a sample carries and forgets.
#include <support.h>

#include <allocator.h>
#include <mtype.h>

#include <ComPtr.h>

#include <gtest/gtest.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>
#include <thread>

namespace {

ALLOCATOR_PROPERTIES Props(long buffers, long size, long align = 1, long prefix = 0) {
    ALLOCATOR_PROPERTIES p = {};
    p.cBuffers = buffers;
    p.cbBuffer = size;
    p.cbAlign = align;
    p.cbPrefix = prefix;
    return p;
}

ComPtr<IMemAllocator> Made(long buffers, long size, long align = 1, long prefix = 0) {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(S_OK, CMemAllocator::Create(allocator.Put()));
    ALLOCATOR_PROPERTIES request = Props(buffers, size, align, prefix), actual = {};
    EXPECT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    return allocator;
}

// One committed buffer, already taken, and the object itself for its count of waiters.
struct ExhaustedAllocator {
    ExhaustedAllocator() : object(new CMemAllocator(TEXT("test allocator"), nullptr)) {
        object->NonDelegatingQueryInterface(IID_IMemAllocator, allocator.PutVoid());
        ALLOCATOR_PROPERTIES request = Props(1, 64), actual = {};
        EXPECT_EQ(S_OK, allocator->SetProperties(&request, &actual));
        EXPECT_EQ(S_OK, allocator->Commit());
        EXPECT_EQ(S_OK, allocator->GetBuffer(&only, nullptr, nullptr, 0));
    }
    bool WaitForWaiter() {
        return test::WaitFor([this] { return object->WaitingCount() == 1; }, 2000);
    }

    CMemAllocator* object;
    ComPtr<IMemAllocator> allocator;
    IMediaSample* only = nullptr;
};

// A GetBuffer on another thread.
class PendingGet {
public:
    explicit PendingGet(IMemAllocator* allocator)
        : thread([this, allocator] {
              result = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
              done = true;
          }) {}
    ~PendingGet() {
        thread.join();
        if (sample)
            sample->Release();
    }
    bool WaitDone() {
        return test::WaitFor([this] { return done.load(); }, 2000);
    }

    std::atomic<bool> done{false};
    HRESULT result = E_UNEXPECTED;
    IMediaSample* sample = nullptr;

private:
    std::thread thread;
};

TEST(Allocator, PropertiesAreAlignedAndRefusedWhileInUse) {
    const struct {
        ALLOCATOR_PROPERTIES request;
        HRESULT answer;
        long grantedSize;
    } cases[] = {
        {Props(16, 1024), S_OK, 1024},          {Props(4, 1000, 16), S_OK, 1008},
        {Props(4, 1000, 16, 8), S_OK, 1000}, // prefix and buffer together are aligned
        {Props(4, 1000, 0), VFW_E_BADALIGN, 0}, {Props(4, 1000, 3), VFW_E_BADALIGN, 0},
        {Props(-1, 1000), E_INVALIDARG, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.cbBuffer * 100 + c.request.cbAlign);
        ComPtr<IMemAllocator> allocator;
        ASSERT_EQ(S_OK, CMemAllocator::Create(allocator.Put()));
        ALLOCATOR_PROPERTIES request = c.request, actual = {};
        EXPECT_EQ(c.answer, allocator->SetProperties(&request, &actual));
        if (c.answer != S_OK)
            continue;
        EXPECT_EQ(c.grantedSize, actual.cbBuffer);
        EXPECT_EQ(request.cBuffers, actual.cBuffers);
        ALLOCATOR_PROPERTIES got = {};
        ASSERT_EQ(S_OK, allocator->GetProperties(&got));
        EXPECT_EQ(actual.cbBuffer, got.cbBuffer);
        // Every buffer starts aligned.
        ASSERT_EQ(S_OK, allocator->Commit());
        IMediaSample* samples[4] = {};
        for (long i = 0; i < actual.cBuffers && i < 4; i++) {
            ASSERT_EQ(S_OK, allocator->GetBuffer(&samples[i], nullptr, nullptr, 0));
            BYTE* data = nullptr;
            ASSERT_EQ(S_OK, samples[i]->GetPointer(&data));
            EXPECT_EQ(0u, reinterpret_cast<UINT_PTR>(data) % actual.cbAlign);
            EXPECT_EQ(actual.cbBuffer, samples[i]->GetSize());
        }
        EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&request, &actual));
        allocator->Decommit();
        EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&request, &actual));
        for (IMediaSample* s : samples)
            if (s)
                s->Release();
        EXPECT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    }
}

TEST(Allocator, BuffersComeOnlyWhileCommitted) {
    ComPtr<IMemAllocator> unsized;
    ASSERT_EQ(S_OK, CMemAllocator::Create(unsized.Put()));
    EXPECT_EQ(VFW_E_SIZENOTSET, unsized->Commit());

    ComPtr<IMemAllocator> allocator = Made(2, 64);
    IMediaSample* sample = nullptr;
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, sample);
    ASSERT_EQ(S_OK, allocator->Commit());
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, allocator->Decommit());
    IMediaSample* after = nullptr;
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&after, nullptr, nullptr, 0));
    // A sample out over a decommit and a commit is a buffer like the others afterwards.
    ASSERT_EQ(S_OK, allocator->Commit());
    sample->Release();
    IMediaSample* both[2] = {};
    ASSERT_EQ(S_OK, allocator->GetBuffer(&both[0], nullptr, nullptr, AM_GBF_NOWAIT));
    ASSERT_EQ(S_OK, allocator->GetBuffer(&both[1], nullptr, nullptr, AM_GBF_NOWAIT));
    both[0]->Release();
    both[1]->Release();
}

TEST(Allocator, AReleasedBufferIsTheNextOneHandedOut) {
    ComPtr<IMemAllocator> allocator = Made(3, 128);
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* taken[3] = {};
    for (IMediaSample*& s : taken)
        ASSERT_EQ(S_OK, allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_NE(taken[0], taken[1]);
    EXPECT_NE(taken[1], taken[2]);
    IMediaSample* none = nullptr;
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(nullptr, none);
    // A reference of its own keeps a sample out; the last release brings it back.
    taken[1]->AddRef();
    taken[1]->Release();
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));
    IMediaSample* second = taken[1];
    taken[1]->Release();
    IMediaSample* again = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&again, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(second, again);
    // Only a sample of its own that is out comes back.
    EXPECT_EQ(E_POINTER, allocator->ReleaseBuffer(nullptr));
    ComPtr<IMemAllocator> other = Made(1, 128);
    ASSERT_EQ(S_OK, other->Commit());
    IMediaSample* foreign = nullptr;
    ASSERT_EQ(S_OK, other->GetBuffer(&foreign, nullptr, nullptr, 0));
    EXPECT_EQ(E_INVALIDARG, allocator->ReleaseBuffer(foreign));
    foreign->Release();
    EXPECT_EQ(E_INVALIDARG, other->ReleaseBuffer(foreign)); // already back
    again->Release();
    taken[0]->Release();
    taken[2]->Release();
}

TEST(Allocator, AWaitingGetBufferEndsWithARelease) {
    ExhaustedAllocator a;
    ASSERT_NE(nullptr, a.only);
    PendingGet get(a.allocator.Get());
    ASSERT_TRUE(a.WaitForWaiter());
    EXPECT_FALSE(get.done);
    a.only->Release();
    ASSERT_TRUE(get.WaitDone());
    EXPECT_EQ(S_OK, get.result);
    EXPECT_EQ(a.only, get.sample);
    EXPECT_EQ(0, a.object->WaitingCount());
}

TEST(Allocator, AWaitingGetBufferEndsWithADecommit) {
    ExhaustedAllocator a;
    ASSERT_NE(nullptr, a.only);
    {
        PendingGet get(a.allocator.Get());
        ASSERT_TRUE(a.WaitForWaiter());
        EXPECT_FALSE(get.done);
        ASSERT_EQ(S_OK, a.allocator->Decommit());
        ASSERT_TRUE(get.WaitDone());
        EXPECT_EQ(VFW_E_NOT_COMMITTED, get.result);
        EXPECT_EQ(nullptr, get.sample);
    }
    a.only->Release();
}

TEST(Allocator, AnOutstandingSampleKeepsItsAllocator) {
    const LONG before = CBaseObject::ObjectsActive();
    IMediaSample* sample = nullptr;
    {
        ComPtr<IMemAllocator> allocator = Made(2, 64);
        ASSERT_EQ(S_OK, allocator->Commit());
        ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
        allocator->Decommit();
    }
    // The allocator's last reference is the sample's: the buffer is still usable.
    EXPECT_EQ(before + 1, CBaseObject::ObjectsActive());
    BYTE* data = nullptr;
    ASSERT_EQ(S_OK, sample->GetPointer(&data));
    data[63] = 0x5a;
    EXPECT_EQ(0u, sample->Release());
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(Allocator, ASampleCarriesItsPropertiesUntilItComesBack) {
    ComPtr<IMemAllocator> allocator = Made(1, 256);
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));

    REFERENCE_TIME start = 0, end = 0;
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &end));
    REFERENCE_TIME setStart = 100, setEnd = 250;
    EXPECT_EQ(S_OK, sample->SetTime(&setStart, &setEnd));
    EXPECT_EQ(S_OK, sample->GetTime(&start, &end));
    EXPECT_EQ(100, start);
    EXPECT_EQ(250, end);
    EXPECT_EQ(S_OK, sample->SetTime(&setStart, nullptr));
    EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &end));
    EXPECT_EQ(101, end);
    LONGLONG mediaStart = 7, mediaEnd = 9;
    EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&mediaStart, &mediaEnd));
    EXPECT_EQ(S_OK, sample->SetMediaTime(&mediaStart, &mediaEnd));

    EXPECT_EQ(256, sample->GetActualDataLength());
    EXPECT_EQ(S_OK, sample->SetActualDataLength(17));
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(257));
    EXPECT_EQ(17, sample->GetActualDataLength());

    EXPECT_EQ(S_FALSE, sample->IsSyncPoint());
    EXPECT_EQ(S_OK, sample->SetSyncPoint(TRUE));
    EXPECT_EQ(S_OK, sample->IsSyncPoint());
    EXPECT_EQ(S_OK, sample->SetDiscontinuity(TRUE));
    EXPECT_EQ(S_OK, sample->IsDiscontinuity());
    EXPECT_EQ(S_OK, sample->SetPreroll(TRUE));
    EXPECT_EQ(S_OK, sample->IsPreroll());

    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
    EXPECT_EQ(nullptr, type);
    CMediaType audio(&MEDIATYPE_Audio);
    BYTE format[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(audio.SetFormat(format, sizeof format));
    EXPECT_EQ(S_OK, sample->SetMediaType(&audio));
    ASSERT_EQ(S_OK, sample->GetMediaType(&type));
    ASSERT_NE(nullptr, type);
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, type->majortype));
    ASSERT_EQ(6u, type->cbFormat);
    EXPECT_EQ(6, type->pbFormat[5]);
    EXPECT_NE(audio.Format(), type->pbFormat); // a copy
    DeleteMediaType(type);

    // Back through the allocator, the buffer comes out as new.
    IMediaSample* first = sample;
    sample->Release();
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    ASSERT_EQ(first, sample);
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &end));
    EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&mediaStart, &mediaEnd));
    EXPECT_EQ(256, sample->GetActualDataLength());
    EXPECT_EQ(S_FALSE, sample->IsSyncPoint());
    EXPECT_EQ(S_FALSE, sample->IsDiscontinuity());
    EXPECT_EQ(S_FALSE, sample->IsPreroll());
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
    sample->Release();
}

} // namespace
