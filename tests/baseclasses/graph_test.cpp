// The filter and pin bases in the platform's filter graph: type agreement, allocators, the
// streaming thread's life, end of stream and the faults around it.
#include <support.h>

#include "TestFilters.h"

namespace {

struct AgreementCase {
    const char* name;
    std::vector<GUID> rendererOffers;
    std::vector<GUID> sourceAlsoAccepts;
    GUID expectedSubtype;
};

class ConnectionTest : public GraphTest, public ::testing::WithParamInterface<AgreementCase> {};

// The receiving pin's types are tried first, then the connecting pin's own.
TEST_P(ConnectionTest, AgreesOnAType) {
    const AgreementCase& c = GetParam();
    for (const GUID& subtype : c.rendererOffers)
        renderer->offered.push_back(AudioType(subtype));
    source->script.alsoAccepted = c.sourceAlsoAccepts;

    ASSERT_EQ(S_OK, Connect());
    AM_MEDIA_TYPE out = {}, in = {};
    ASSERT_EQ(S_OK, output->ConnectionMediaType(&out));
    ASSERT_EQ(S_OK, input->ConnectionMediaType(&in));
    EXPECT_TRUE(IsEqualGUID(c.expectedSubtype, out.subtype)) << std::hex << out.subtype.Data1;
    EXPECT_TRUE(IsEqualGUID(c.expectedSubtype, in.subtype));
    FreeMediaType(out);
    FreeMediaType(in);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ConnectionTest,
    ::testing::Values(AgreementCase{"RendererOffersNothing", {}, {}, MEDIASUBTYPE_PCM},
                      AgreementCase{"RendererTypeFirst",
                                    {MEDIASUBTYPE_MPEG1AudioPayload},
                                    {MEDIASUBTYPE_MPEG1AudioPayload},
                                    MEDIASUBTYPE_MPEG1AudioPayload},
                      AgreementCase{"RefusedRendererTypeSkipped",
                                    {MEDIASUBTYPE_IEEE_FLOAT, MEDIASUBTYPE_MPEG1AudioPayload},
                                    {MEDIASUBTYPE_MPEG1AudioPayload},
                                    MEDIASUBTYPE_MPEG1AudioPayload},
                      AgreementCase{
                          "OnlyOurTypeAgrees", {MEDIASUBTYPE_IEEE_FLOAT}, {}, MEDIASUBTYPE_PCM}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return info.param.name; });

TEST_F(GraphTest, RefusedConnectionLeavesBothPinsFree) {
    renderer->acceptMajor = MEDIATYPE_Video;
    EXPECT_TRUE(FAILED(Connect()));
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, output->ConnectedTo(&peer));
    EXPECT_EQ(nullptr, peer);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, input->ConnectedTo(&peer));
    AM_MEDIA_TYPE type = {};
    EXPECT_EQ(VFW_E_NOT_CONNECTED, output->ConnectionMediaType(&type));

    // The receiving pin answers its own CheckMediaType's code; QueryAccept says only no.
    CMediaType audio = AudioType(MEDIASUBTYPE_PCM);
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, input->ReceiveConnection(output.Get(), &audio));
    EXPECT_EQ(S_FALSE, input->QueryAccept(&audio));
    EXPECT_EQ(S_OK, output->QueryAccept(&audio));
}

TEST_F(GraphTest, PinsDescribeThemselves) {
    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, output->QueryId(&id));
    EXPECT_STREQ(L"1", id);
    CoTaskMemFree(id);
    ASSERT_EQ(S_OK, input->QueryId(&id));
    EXPECT_STREQ(L"Render input", id);
    CoTaskMemFree(id);

    PIN_INFO info = {};
    ASSERT_EQ(S_OK, output->QueryPinInfo(&info));
    EXPECT_EQ(static_cast<IBaseFilter*>(source), info.pFilter);
    EXPECT_STREQ(L"Push output", info.achName);
    EXPECT_EQ(PINDIR_OUTPUT, info.dir);
    info.pFilter->Release();

    // The source finds its pins by number from 1, and by nothing else.
    IPin* found = nullptr;
    ASSERT_EQ(S_OK, source->FindPin(L"1", &found));
    EXPECT_EQ(output.Get(), found);
    found->Release();
    for (const wchar_t* other : {L"0", L"2", L"-1", L"x", L"", L"Push output", L"1x"}) {
        EXPECT_EQ(VFW_E_NOT_FOUND, source->FindPin(other, &found)) << other;
        EXPECT_EQ(nullptr, found);
    }
    ASSERT_EQ(S_OK, renderer->FindPin(L"Render input", &found));
    found->Release();
    EXPECT_EQ(VFW_E_NOT_FOUND, renderer->FindPin(L"1", &found));

    FILTER_INFO filterInfo = {};
    ASSERT_EQ(S_OK, source->QueryFilterInfo(&filterInfo));
    EXPECT_STREQ(L"push source", filterInfo.achName);
    EXPECT_EQ(graph.builder.Get(), static_cast<IFilterGraph*>(filterInfo.pGraph));
    filterInfo.pGraph->Release();
    EXPECT_EQ(E_NOTIMPL, source->QueryVendorInfo(nullptr));
    EXPECT_EQ(S_FALSE, source->Register());
}

// The source's own allocator first, whether downstream has one or not; downstream's when ours
// is refused.
TEST_F(GraphTest, NegotiatesAnAllocatorEitherWay) {
    const struct {
        bool downstreamHasOne;
        bool downstreamTakesOnlyItsOwn;
        bool downstreamsUsed;
    } cases[] = {{true, false, false}, {false, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.downstreamHasOne * 10 + c.downstreamTakesOnlyItsOwn);
        renderer->noAllocator = !c.downstreamHasOne;
        renderer->onlyOwnAllocator = c.downstreamTakesOnlyItsOwn;
        renderer->ownAllocator = nullptr;
        renderer->notifiedAllocators = 0;
        source->script.sampleSize = 777;
        ASSERT_EQ(S_OK, Connect());
        EXPECT_EQ(1, renderer->notifiedAllocators);
        EXPECT_EQ(c.downstreamsUsed, renderer->notifiedOwn);
        EXPECT_EQ(777, renderer->allocatorProperties.cbBuffer);
        EXPECT_EQ(8, renderer->allocatorProperties.cBuffers);
        EXPECT_EQ(777, source->Stream()->granted.cbBuffer);
        ASSERT_EQ(S_OK, graph.builder->Disconnect(output.Get()));
        ASSERT_EQ(S_OK, graph.builder->Disconnect(input.Get()));
    }
}

TEST_F(GraphTest, RunDeliversEveryByteThenCompletes) {
    for (int i = 0; i < 10 * 1024 + 100; i++)
        source->script.bytes.push_back(static_cast<unsigned char>(i * 7));
    ASSERT_EQ(S_OK, Connect());
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(graph.WaitEvent(EC_COMPLETE, 5000));
    EXPECT_EQ(11, renderer->samples);
    EXPECT_EQ(1, renderer->endOfStreams);
    {
        CAutoLock lock(&renderer->recordLock);
        EXPECT_TRUE(renderer->bytes == source->script.bytes);
    }
    // Connected pins cannot be taken apart while the graph runs.
    EXPECT_EQ(VFW_E_NOT_STOPPED, output->Disconnect());
    EXPECT_EQ(1, source->Stream()->threadsCreated);
    ASSERT_EQ(S_OK, graph.control->Stop());
    EXPECT_EQ(1, source->Stream()->threadsDestroyed);
}

TEST_F(GraphTest, EndReachedWhilePausedCompletesOnRun) {
    source->script.bytes.assign(3000, 0x55);
    ASSERT_EQ(S_OK, Connect());
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    ASSERT_TRUE(test::WaitFor([&] { return renderer->endOfStreams == 1; }, 5000));
    EXPECT_FALSE(graph.WaitEvent(EC_COMPLETE, 300));
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(graph.WaitEvent(EC_COMPLETE, 5000));
    // Once per stream: nothing more while it goes on running.
    EXPECT_FALSE(graph.WaitEvent(EC_COMPLETE, 300));
}

TEST_F(GraphTest, FillBufferErrorEndsTheStreamAndAborts) {
    source->script.bytes.assign(2048, 1);
    source->script.endWith = E_ABORT;
    ASSERT_EQ(S_OK, Connect());
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    LONG_PTR code = 0;
    ASSERT_TRUE(graph.WaitEvent(EC_ERRORABORT, 5000, &code));
    EXPECT_EQ(E_ABORT, static_cast<HRESULT>(code));
    EXPECT_EQ(1, renderer->endOfStreams);
    EXPECT_EQ(2, renderer->samples);
}

TEST_F(GraphTest, RefusedSampleEndsTheLoopWithoutEndOfStream) {
    source->script.endless = true;
    renderer->refuseAfter = 2;
    ASSERT_EQ(S_OK, Connect());
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(test::WaitFor([&] { return renderer->samples == 3; }, 5000));
    Sleep(200);
    EXPECT_EQ(3, renderer->samples);
    EXPECT_EQ(0, renderer->endOfStreams);
    ASSERT_EQ(S_OK, graph.control->Stop());
    EXPECT_EQ(1, source->Stream()->threadsDestroyed);
}

HRESULT StopGraph(void* control) {
    return static_cast<IMediaControl*>(control)->Stop();
}

TEST_F(GraphTest, StopInsideSlowReceiveReturnsWhenReceiveDoes) {
    source->script.endless = true;
    renderer->receiveDelayMs = 400;
    ASSERT_EQ(S_OK, Connect());
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(test::WaitFor([&] { return renderer->inReceive == 1; }, 5000));
    HRESULT hr = E_FAIL;
    ASSERT_TRUE(ReturnsWithin(5000, StopGraph, graph.control.Get(), &hr)) << "Stop deadlocked";
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(0, renderer->inReceive);
    EXPECT_EQ(1, source->Stream()->threadsDestroyed);
}

TEST_F(GraphTest, PauseStopCyclesLeaveNoThreads) {
    source->script.endless = true;
    ASSERT_EQ(S_OK, Connect());
    // One cycle first, so that threads the graph keeps for itself are counted in the baseline;
    // it also shows that a paused stream delivers.
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    EXPECT_TRUE(test::WaitFor([&] { return renderer->samples > 0; }, 5000));
    ASSERT_EQ(S_OK, graph.control->Stop());
    int baseline = CountThreads();
    ASSERT_GT(baseline, 0);
    for (int i = 0; i < 100; i++) {
        ASSERT_TRUE(SUCCEEDED(graph.control->Pause())) << i;
        ASSERT_EQ(S_OK, graph.control->Stop()) << i;
    }
    EXPECT_EQ(baseline, CountThreads());
    EXPECT_EQ(101, source->Stream()->threadsCreated);
    EXPECT_EQ(101, source->Stream()->threadsDestroyed);
}

// Every object of the layer goes with the graph and the last outside reference: the filters,
// pins, enumerators, allocators and samples of a graph that ran. A reference kept past its use
// stays counted; one on the graph or its event sink would keep the graph, and the filters in
// it, alive.
TEST(GraphLifetime, NothingOutlivesTheGraph) {
    const LONG before = CBaseObject::ObjectsActive();
    {
        HRESULT hr = S_OK;
        auto* pushSource = new PushSource(nullptr, &hr);
        ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Share(pushSource);
        auto* testRenderer = new ConfigurableRenderer(nullptr, &hr);
        ComPtr<IBaseFilter> renderer = ComPtr<IBaseFilter>::Share(testRenderer);
        ASSERT_EQ(S_OK, hr);
        pushSource->script.type = AudioType(MEDIASUBTYPE_PCM);
        pushSource->script.bytes.assign(4 * 1024 + 10, 0x5A);
        Graph graph;
        ASSERT_EQ(S_OK, graph.Create());
        ASSERT_EQ(S_OK, graph.builder->AddFilter(source.Get(), L"push source"));
        ASSERT_EQ(S_OK, graph.builder->AddFilter(renderer.Get(), L"test renderer"));
        ComPtr<IPin> output(pushSource->OutputPin());
        ComPtr<IPin> input(testRenderer->InputPin());
        ASSERT_EQ(S_OK, graph.builder->ConnectDirect(output.Get(), input.Get(), nullptr));
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        EXPECT_TRUE(graph.WaitEvent(EC_COMPLETE, 5000));
        EXPECT_EQ(5, testRenderer->samples);
        ASSERT_EQ(S_OK, graph.control->Stop());

        // What the filters and pins hand out carries references of its own.
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(S_OK, source->EnumPins(pins.Put()));
        ComPtr<IEnumPins> pinsCopy;
        ASSERT_EQ(S_OK, pins->Clone(pinsCopy.Put()));
        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(S_OK, output->EnumMediaTypes(types.Put()));
        ComPtr<IPin> peer;
        ASSERT_EQ(S_OK, output->ConnectedTo(peer.Put()));
        EXPECT_EQ(input.Get(), peer.Get());
        ComPtr<IReferenceClock> clock;
        EXPECT_EQ(S_OK, source->GetSyncSource(clock.Put()));
        ComPtr<IMemInputPin> memInput;
        ASSERT_EQ(S_OK, input->QueryInterface(IID_IMemInputPin, memInput.PutVoid()));
        ComPtr<IMemAllocator> allocator;
        EXPECT_EQ(S_OK, memInput->GetAllocator(allocator.Put()));
        EXPECT_TRUE(allocator);
    }
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

} // namespace
