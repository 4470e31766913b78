// The filter object and its pin outside a running stream: interfaces, pages, pins, server
// settings, the refusals before detection, buffer negotiation and type checks.
#include "Datagrams.h"
#include "Graph.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace netspout_test;

TEST(Filter, AnswersItsInterfacesOnly) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    const struct {
        const IID* iid;
        HRESULT result;
    } cases[] = {
        // clang-format off
        {&IID_IDatagramSource, S_OK},
        {&IID_ISpecifyPropertyPages, S_OK},
        {&IID_IBaseFilter, S_OK},
        {&IID_IMediaFilter, S_OK},
        {&IID_IPersist, S_OK},
        {&IID_IUnknown, S_OK},
        {&IID_IFileSourceFilter, S_OK}, // RenderFile hands the address over through it
        {&IID_IAMFilterMiscFlags, S_OK},
        {&IID_IPin, E_NOINTERFACE},
        // clang-format on
    };
    for (const auto& c : cases) {
        IUnknown* unknown = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(filter->QueryInterface(*c.iid, reinterpret_cast<void**>(&unknown)), c.result);
        if (c.result == S_OK && unknown)
            unknown->Release();
        else
            EXPECT_EQ(unknown, nullptr);
    }
    EXPECT_EQ(filter->QueryInterface(IID_IDatagramSource, nullptr), E_POINTER);
    EXPECT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, nullptr), E_POINTER);

    // A live source says so: the graph counts no end of stream from it.
    ComPtr<IAMFilterMiscFlags> misc;
    ASSERT_EQ(filter->QueryInterface(IID_IAMFilterMiscFlags, misc.PutVoid()), S_OK);
    EXPECT_EQ(misc->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));

    // The custom interface reaches the same object.
    ComPtr<IDatagramSource> source;
    ASSERT_EQ(filter->QueryInterface(IID_IDatagramSource, source.PutVoid()), S_OK);
    EXPECT_EQ(source.Get(), static_cast<IDatagramSource*>(filter.Get()));
    CLSID clsid = {};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DatagramSourceFilter);
}

TEST(Filter, CreateInstanceAnswersAFilterWithOnePin) {
    HRESULT hr = E_FAIL;
    CUnknown* object = DatagramSourceFilter::CreateInstance(nullptr, &hr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(hr, S_OK);
    object->NonDelegatingAddRef();
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    object->NonDelegatingRelease();
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);
    IPin* got[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    for (ULONG i = 0; i < fetched; ++i)
        got[i]->Release();
}

// The pin says it is live (IAMPushSource, no flags: the renderer may match rates), with the
// latency of what its queue gathers; a pin's interface leads back to the same pin.
TEST(Filter, ThePinIsALivePushSource) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IPin> pin;
    ASSERT_EQ(filter->FindPin(L"1", pin.Put()), S_OK);
    ComPtr<IAMPushSource> push;
    ASSERT_EQ(pin->QueryInterface(IID_IAMPushSource, push.PutVoid()), S_OK);
    ULONG flags = 0xFFFFFFFF;
    EXPECT_EQ(push->GetPushSourceFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(push->GetPushSourceFlags(nullptr), E_POINTER);
    EXPECT_EQ(push->SetPushSourceFlags(AM_PUSHSOURCECAPS_NOT_LIVE), E_NOTIMPL);
    EXPECT_EQ(push->GetPushSourceFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0u);
    REFERENCE_TIME latency = 0;
    ComPtr<IAMLatency> latencyOf;
    ASSERT_EQ(pin->QueryInterface(IID_IAMLatency, latencyOf.PutVoid()), S_OK);
    EXPECT_EQ(latencyOf->GetLatency(&latency), S_OK);
    EXPECT_EQ(latency, 30000000);
    // A latency asked for is what the pin reports.
    ReceptionOptions options = {};
    ASSERT_EQ(filter->GetReceptionOptions(&options), S_OK);
    options.latencyMs = 500;
    ASSERT_EQ(filter->SetReceptionOptions(&options), S_OK);
    EXPECT_EQ(latencyOf->GetLatency(&latency), S_OK);
    EXPECT_EQ(latency, 5000000);
    EXPECT_EQ(push->SetStreamOffset(5000000), S_OK);
    REFERENCE_TIME offset = 0;
    EXPECT_EQ(push->GetStreamOffset(&offset), S_OK);
    EXPECT_EQ(offset, 5000000);
    ComPtr<IPin> back;
    ASSERT_EQ(push->QueryInterface(IID_IPin, back.PutVoid()), S_OK);
    EXPECT_EQ(back.Get(), pin.Get());
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(pin->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&none)),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

TEST(Filter, TwoPropertyPages) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    CAUUID pages = {};
    ASSERT_EQ(filter->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    EXPECT_EQ(pages.pElems[0], CLSID_SourcePropertyPage);
    EXPECT_EQ(pages.pElems[1], CLSID_NetworkPropertyPage);
    CoTaskMemFree(pages.pElems);
    EXPECT_EQ(filter->GetPages(nullptr), E_POINTER);
}

TEST(Filter, FindsItsPinByNumberNotByName) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<IPin> pin;
    ASSERT_EQ(filter->FindPin(L"1", pin.Put()), S_OK);
    EXPECT_EQ(pin.Get(), static_cast<IPin*>(filter->Pin()));
    ComPtr<IPin> none;
    EXPECT_EQ(filter->FindPin(L"BrookSource output", none.Put()), VFW_E_NOT_FOUND);
    EXPECT_EQ(filter->FindPin(L"2", none.Put()), VFW_E_NOT_FOUND);

    LPWSTR id = nullptr;
    ASSERT_EQ(pin->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"1");
    CoTaskMemFree(id);
    PIN_INFO info = {};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"BrookSource output");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    if (info.pFilter)
        info.pFilter->Release();
}

TEST(Filter, NewFilterDefaultsAndRefusals) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    char address[260];
    std::memset(address, 'x', sizeof(address));
    int port = 0;
    ASSERT_EQ(filter->GetServer(address, &port), S_OK);
    EXPECT_STREQ(address, "234.1.1.2");
    EXPECT_EQ(port, 10201);
    EXPECT_EQ(filter->GetServer(nullptr, &port), E_POINTER);
    EXPECT_EQ(filter->GetServer(address, nullptr), E_POINTER);
    EXPECT_EQ(filter->SetServer(nullptr, 1), E_POINTER);

    EXPECT_FALSE(filter->IsStreamDetected());
    EXPECT_EQ(filter->HasReception(), false);
    EXPECT_EQ(filter->Pause(), E_FAIL);
    EXPECT_EQ(filter->Run(0), E_FAIL);
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_TRUE(filter->QueueStatus().stopped);
    EXPECT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(filter->GetBufferedCount(), 0);
    EXPECT_EQ(filter->GetDroppedCount(), 0);
}

// Options given before any server are stored: the SetServer that follows opens the reception
// once, with them (a unicast server with an interface binds the port on that address only).
TEST(Filter, OptionsBeforeTheServerOpenNothingAndTheServerOpensWithThem) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    const int port = NextPort();
    ReceptionOptions options = {};
    lstrcpynA(options.interfaceAddress, "127.0.0.1", ReceptionAddressSize);
    options.watchdogSeconds = 10;
    ASSERT_EQ(filter->SetReceptionOptions(&options), S_OK);
    EXPECT_FALSE(filter->HasReception());
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    EXPECT_TRUE(filter->Listens());
    // Bound on 127.0.0.1 only: what is sent to another local address is not taken.
    test::UdpSender sender;
    ASSERT_TRUE(sender.Send("127.0.0.2", port, FrameAt(0, 500, 1)));
    Sleep(50);
    EXPECT_FALSE(filter->IsStreamDetected());
    ASSERT_TRUE(sender.Send("127.0.0.1", port, FrameAt(0, 500, 1)));
    EXPECT_TRUE(WaitDetected(filter.Get()));
    // Changed options now reopen the reception.
    options.interfaceAddress[0] = '\0';
    ASSERT_EQ(filter->SetReceptionOptions(&options), S_OK);
    EXPECT_TRUE(filter->HasReception());
}

// The latency is the queue's refill mark, set at once through the options or by Load's
// "?latency="; out of range it is refused and nothing changes.
TEST(Filter, LatencySetsTheQueuesMarkAndTheStatusShowsIt) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    const struct {
        int latencyMs;
        HRESULT answer;
        DWORD markMs; // in use afterwards
        DWORD limitMs;
    } cases[] = {{300, S_OK, 300, 6000},
                 {0, S_OK, 3000, 6000},
                 {6000, S_OK, 6000, 12000},
                 {199, E_INVALIDARG, 6000, 12000},
                 {6001, E_INVALIDARG, 6000, 12000},
                 {-300, E_INVALIDARG, 6000, 12000},
                 {200, S_OK, 200, 6000}};
    int accepted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latencyMs);
        if (c.answer == S_OK)
            accepted = c.latencyMs;
        ReceptionOptions options = {};
        options.watchdogSeconds = 10;
        options.latencyMs = c.latencyMs;
        EXPECT_EQ(filter->SetReceptionOptions(&options), c.answer);
        EXPECT_EQ(filter->QueueStatus().markMs, c.markMs);
        EXPECT_EQ(filter->QueueStatus().limitMs, c.limitMs);
        ReceptionOptions read = {};
        ASSERT_EQ(filter->GetReceptionOptions(&read), S_OK);
        EXPECT_EQ(read.latencyMs, accepted);
        ReceptionStatus status = {};
        ASSERT_EQ(filter->GetReceptionStatus(&status), S_OK);
        EXPECT_EQ(status.markMs, static_cast<int>(c.markMs));
        EXPECT_EQ(status.queueLevelMs, 0);
        EXPECT_EQ(status.drops, 0);
        EXPECT_EQ(status.refills, 0);
    }
    const int port = NextPort();
    const std::wstring address = L"udp://127.0.0.1:" + std::to_wstring(port) + L"/?latency=450";
    filter->Load(address.c_str(), nullptr); // no stream: it times out, the options stay
    EXPECT_EQ(filter->QueueStatus().markMs, 450u);
    ReceptionOptions read = {};
    ASSERT_EQ(filter->GetReceptionOptions(&read), S_OK);
    EXPECT_EQ(read.latencyMs, 450);
    const std::wstring plain = L"udp://127.0.0.1:" + std::to_wstring(port + 1) + L"/";
    filter->Load(plain.c_str(), nullptr);
    EXPECT_EQ(filter->QueueStatus().markMs, 3000u);
    EXPECT_EQ(filter->Load(L"udp://127.0.0.1:10201/?latency=100", nullptr), E_INVALIDARG);
    EXPECT_EQ(filter->QueueStatus().markMs, 3000u);
}

TEST(Filter, AddressLengthIsBounded) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    const int port = NextPort();
    const std::string longest(259, '1');
    EXPECT_EQ(filter->SetServer(longest.c_str(), port), E_FAIL); // stored, though no address
    const std::string tooLong(260, '2');
    EXPECT_EQ(filter->SetServer(tooLong.c_str(), port + 1), E_INVALIDARG);
    char address[260] = {};
    int stored = 0;
    ASSERT_EQ(filter->GetServer(address, &stored), S_OK);
    EXPECT_EQ(std::string(address), longest);
    EXPECT_EQ(stored, port);
}

TEST(Filter, WithoutAPinNothingReachesForIt) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    filter->DropPin();
    ASSERT_EQ(filter->Pin(), nullptr);
    EXPECT_EQ(filter->GetPinCount(), 0);
    EXPECT_EQ(filter->SetServer("127.0.0.1", NextPort()), E_FAIL);
    EXPECT_EQ(filter->HasReception(), false);
    EXPECT_EQ(filter->Pause(), E_FAIL);
    EXPECT_EQ(filter->Run(0), E_FAIL);
    EXPECT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(filter->GetBufferedCount(), 0);
    EXPECT_EQ(filter->GetDroppedCount(), 0);
}

TEST(Pin, BeforeDetectionOffersTheEmptyTypeAndRefusesToConnect) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    ASSERT_EQ(filter->Pin()->GetMediaType(&type), S_OK);
    EXPECT_EQ(type.majortype, GUID_NULL);
    EXPECT_EQ(type.subtype, GUID_NULL);
    EXPECT_EQ(type.formattype, GUID_NULL);
    EXPECT_EQ(type.cbFormat, 0u);
    EXPECT_EQ(filter->QueueStatus().limitBytes, PlayoutPolicy::unknownRateLimitBytes);
    EXPECT_EQ(filter->Pin()->GetMediaType(nullptr), E_POINTER);

    ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_TRUE(graph.IsReady());
    EXPECT_TRUE(FAILED(graph.ConnectDirect()));
    EXPECT_FALSE(filter->Pin()->IsConnected());
    EXPECT_TRUE(FAILED(graph.ConnectThroughDecoder()));
}

// Audio of MP3 unless the stream is known to be of Layer I or II, of the payload subtype unless
// it is known to be of Layer III; the format block is the connection's business.
TEST(Pin, ChecksMajorTypeAndSubtypeOnly) {
    const uint8_t layer2Header[4] = {0xFF, 0xFD, 0xB0, 0x04};
    MpegAudioFormat layer3, layer2;
    ASSERT_TRUE(ParseFrameHeader(Layer3Header.data(), &layer3));
    ASSERT_TRUE(ParseFrameHeader(layer2Header, &layer2));
    CMediaType mp3, payload;
    ASSERT_EQ(BuildStreamMediaType(layer3, 0, &mp3), S_OK);
    ASSERT_EQ(BuildStreamMediaType(layer2, 0, &payload), S_OK);

    CMediaType oddBlock = payload;
    const BYTE junk[3] = {1, 2, 3};
    oddBlock.SetFormat(junk, sizeof(junk));
    oddBlock.SetFormatType(&FORMAT_VideoInfo);
    CMediaType video = payload;
    video.SetType(&MEDIATYPE_Video);
    CMediaType pcm = payload;
    pcm.SetSubtype(&MEDIASUBTYPE_PCM);
    const CMediaType empty;

    const struct {
        const char* name;
        const CMediaType* type;
        HRESULT beforeDetection, layerThree, layerTwo;
    } cases[] = {
        {"MP3", &mp3, S_OK, S_OK, E_FAIL},
        {"payload", &payload, S_OK, E_FAIL, S_OK},
        {"any format block", &oddBlock, S_OK, E_FAIL, S_OK},
        {"PCM", &pcm, E_FAIL, E_FAIL, E_FAIL},
        {"video", &video, E_FAIL, E_FAIL, E_FAIL},
        {"empty", &empty, E_FAIL, E_FAIL, E_FAIL},
        {"null", nullptr, E_POINTER, E_POINTER, E_POINTER},
    };
    ComPtr<FilterProbe> before = FilterProbe::Create();
    ComPtr<FilterProbe> three = FilterProbe::Create();
    ComPtr<FilterProbe> two = FilterProbe::Create();
    ASSERT_TRUE(three->Pin()->AdoptStreamType(layer3));
    ASSERT_TRUE(two->Pin()->AdoptStreamType(layer2));
    for (const auto& c : cases) {
        EXPECT_EQ(before->Pin()->CheckMediaType(c.type), c.beforeDetection) << c.name;
        EXPECT_EQ(three->Pin()->CheckMediaType(c.type), c.layerThree) << c.name;
        EXPECT_EQ(two->Pin()->CheckMediaType(c.type), c.layerTwo) << c.name;
    }
}

// Grants what it is asked for, but never more than maxBuffer bytes per buffer.
class FakeAllocator : public IMemAllocator {
public:
    explicit FakeAllocator(long maxBuffer, HRESULT answer = S_OK)
        : maxBuffer(maxBuffer), answer(answer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                            ALLOCATOR_PROPERTIES* actual) override {
        asked = *request;
        if (FAILED(answer))
            return answer;
        *actual = *request;
        actual->cbBuffer = std::min(request->cbBuffer, maxBuffer);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Decommit() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*,
                                        DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }

    ALLOCATOR_PROPERTIES asked = {};

private:
    const long maxBuffer;
    const HRESULT answer;
};

TEST(Pin, DecideBufferSizeAsksFor1024ByteBuffers) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    const struct {
        long buffers, size, granted;
        HRESULT allocatorAnswer;
        long askedBuffers, askedSize;
        HRESULT result;
    } cases[] = {
        {0, 0, 1 << 20, S_OK, 16, 1024, S_OK},
        {4, 4096, 1 << 20, S_OK, 4, 1024, S_OK},
        {3, 100, 512, S_OK, 3, 1024, E_FAIL},
        {2, 0, 1 << 20, VFW_E_ALREADY_COMMITTED, 2, 1024, VFW_E_ALREADY_COMMITTED},
    };
    for (const auto& c : cases) {
        FakeAllocator allocator(c.granted, c.allocatorAnswer);
        ALLOCATOR_PROPERTIES request = {c.buffers, c.size, 8, 16};
        EXPECT_EQ(filter->Pin()->DecideBufferSize(&allocator, &request), c.result);
        EXPECT_EQ(allocator.asked.cBuffers, c.askedBuffers);
        EXPECT_EQ(allocator.asked.cbBuffer, c.askedSize);
        EXPECT_EQ(allocator.asked.cbAlign, 8);
        EXPECT_EQ(allocator.asked.cbPrefix, 16);
    }
    FakeAllocator allocator(1024);
    ALLOCATOR_PROPERTIES request = {};
    EXPECT_EQ(filter->Pin()->DecideBufferSize(nullptr, &request), E_POINTER);
    EXPECT_EQ(filter->Pin()->DecideBufferSize(&allocator, nullptr), E_POINTER);
}

// A sample of the platform's memory allocator with buffers of the given size.
class PlatformSample {
public:
    explicit PlatformSample(long size) {
        if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IMemAllocator, allocator.PutVoid())))
            return;
        ALLOCATOR_PROPERTIES request = {1, size, 1, 0}, actual = {};
        if (SUCCEEDED(allocator->SetProperties(&request, &actual)) &&
            SUCCEEDED(allocator->Commit()))
            allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0);
    }
    ~PlatformSample() {
        sample.Reset();
        if (allocator)
            allocator->Decommit();
    }
    ComPtr<IMemAllocator> allocator;
    ComPtr<IMediaSample> sample;
};

TEST(Pin, FillBufferCopiesOnePacketAndStampsIt) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    DatagramOutputPin* pin = filter->Pin();
    EXPECT_EQ(pin->FillBuffer(nullptr), E_POINTER);

    const Bytes bytes = Filler(417, 3);
    filter->Queue().Start();
    filter->Queue().Push(Packet::Copy(bytes.data(), static_cast<int>(bytes.size())));
    PlatformSample fitting(1024);
    ASSERT_TRUE(fitting.sample);
    // Times that an earlier user of the buffer left are replaced.
    REFERENCE_TIME start = 5, end = 6;
    ASSERT_EQ(fitting.sample->SetTime(&start, &end), S_OK);
    ASSERT_EQ(pin->FillBuffer(fitting.sample.Get()), S_OK);
    EXPECT_EQ(fitting.sample->GetActualDataLength(), 417);
    BYTE* data = nullptr;
    ASSERT_EQ(fitting.sample->GetPointer(&data), S_OK);
    EXPECT_EQ(Bytes(data, data + 417), bytes);
    // Before any run the stream time is taken to start now: the packet, just queued, is due
    // the refill mark and the margin after it. No byte rate is known yet: it takes no time.
    ASSERT_EQ(fitting.sample->GetTime(&start, &end), S_OK);
    const REFERENCE_TIME due =
        REFERENCE_TIME(filter->QueueStatus().markMs) * 10000 + DatagramOutputPin::stampMarginUnits;
    EXPECT_LE(start, due);
    EXPECT_GT(start, due - 10000000) << "queued for a second?";
    EXPECT_EQ(end, start);

    // A packet longer than the buffer is freed and fails the sample.
    filter->Queue().Push(Packet::Copy(bytes.data(), static_cast<int>(bytes.size())));
    PlatformSample small(256);
    ASSERT_TRUE(small.sample);
    EXPECT_EQ(pin->FillBuffer(small.sample.Get()), E_FAIL);
    EXPECT_EQ(filter->QueueStatus().buffered, 0);

    // An empty queue that is stopped ends the stream.
    filter->Queue().Stop();
    EXPECT_EQ(pin->FillBuffer(fitting.sample.Get()), S_FALSE);
}

} // namespace
