// The sink filter and its input pin, driven directly: pins and interfaces, which connections
// it takes (16-bit and 24-bit PCM), GetFormat, state changes, end of stream and delivery in every state. Filters sit
// in the platform's filter graph so that their events go through the real event queue.
#include "support.h"

#include "CallbackSinkFilter.h"
#include "FailingAllocation.h"
#include "PcmWave.h"
#include "SampleRecorder.h"
#include "TestGraph.h"
#include "TestSamples.h"
#include "TestSource.h"
#include "TestTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The filter as Pcmdock_core makes it, with one reference held by the answer.
ComPtr<IBaseFilter> NewSink() {
    HRESULT hr = E_FAIL;
    CUnknown* object = CallbackSinkFilter::CreateInstance(nullptr, &hr);
    if (!object)
        return {};
    ComPtr<IBaseFilter> filter;
    if (FAILED(hr) ||
        FAILED(object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()))) {
        delete object;
        return {};
    }
    return filter;
}

CallbackSinkFilter* AsSink(IBaseFilter* filter) {
    return static_cast<CallbackSinkFilter*>(filter);
}

ComPtr<ICallbackSink> CallbackSinkOf(IBaseFilter* filter) {
    ComPtr<ICallbackSink> sink;
    filter->QueryInterface(IID_ICallbackSink, sink.PutVoid());
    return sink;
}

bool SameFormat(const SinkFormat& a, const SinkFormat& b) {
    return a.sampleRate == b.sampleRate && a.channels == b.channels &&
           a.bitsPerSample == b.bitsPerSample;
}

constexpr SinkFormat untouched = {-7, -8, -9};

// The filter's only pin as its enumerator hands it out.
ComPtr<IPin> EnumeratedPin(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (filter->EnumPins(pins.Put()) != S_OK)
        return {};
    IPin* got = nullptr;
    ULONG fetched = 0;
    if (pins->Next(1, &got, &fetched) != S_OK || fetched != 1)
        return {};
    return ComPtr<IPin>(got);
}

TEST(SinkFilter, HasOneInputPin) {
    ComPtr<IBaseFilter> filter = NewSink();
    ASSERT_TRUE(filter);
    CallbackSinkFilter* sink = AsSink(filter.Get());
    EXPECT_EQ(sink->GetPinCount(), 1);
    EXPECT_EQ(sink->GetPin(1), nullptr);
    EXPECT_EQ(sink->GetPin(-1), nullptr);
    CBasePin* pin = sink->GetPin(0);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(sink->GetPin(0), pin);

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);
    IPin* got[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    ComPtr<IPin> input(got[0]);
    PIN_DIRECTION direction;
    ASSERT_EQ(input->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
}

TEST(SinkFilter, ThePinIsNamedInputAndFoundByThatName) {
    ComPtr<IBaseFilter> filter = NewSink();
    ASSERT_TRUE(filter);
    ComPtr<IPin> input = EnumeratedPin(filter.Get());
    ASSERT_TRUE(input);
    LPWSTR id = nullptr;
    ASSERT_EQ(input->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"Input");
    CoTaskMemFree(id);
    ComPtr<IPin> found;
    EXPECT_EQ(filter->FindPin(L"Input", found.Put()), S_OK);
    EXPECT_EQ(found.Get(), input.Get());
}

TEST(SinkFilter, ThePinOffersAudioOfAnyKind) {
    ComPtr<IBaseFilter> filter = NewSink();
    ASSERT_TRUE(filter);
    ComPtr<IPin> input = EnumeratedPin(filter.Get());
    ASSERT_TRUE(input);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(input->EnumMediaTypes(types.Put()), S_OK);
    AM_MEDIA_TYPE* offered[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(2, offered, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_TRUE(IsEqualGUID(offered[0]->majortype, MEDIATYPE_Audio));
    EXPECT_TRUE(IsEqualGUID(offered[0]->subtype, GUID_NULL));
    EXPECT_TRUE(IsEqualGUID(offered[0]->formattype, GUID_NULL));
    EXPECT_EQ(offered[0]->cbFormat, 0u);
    DeleteMediaType(offered[0]);
}

// The callback behind Receive may wait for the player's output: the pin says it can block.
TEST(SinkFilter, ThePinMayBlockInReceiveAndTakesSegments) {
    ComPtr<IBaseFilter> filter = NewSink();
    ASSERT_TRUE(filter);
    ComPtr<IPin> input = EnumeratedPin(filter.Get());
    ASSERT_TRUE(input);
    ComPtr<IMemInputPin> memInput;
    ASSERT_EQ(input->QueryInterface(IID_IMemInputPin, memInput.PutVoid()), S_OK);
    EXPECT_EQ(memInput->ReceiveCanBlock(), S_OK);
    EXPECT_EQ(input->NewSegment(0, 10000000, 1.0), S_OK);
}

TEST(SinkFilter, NamesItsClassAndLeavesRegistrationToTheModule) {
    ComPtr<IBaseFilter> filter = NewSink();
    ASSERT_TRUE(filter);
    CLSID clsid = {};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_CallbackSinkFilter));
    ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(filter->QueryInterface(IID_IAMovieSetup, setup.PutVoid()), S_OK);
    EXPECT_EQ(setup->Register(), S_FALSE);
}

// The pin is made with the filter: a filter whose pin cannot be made is not created, and
// leaves nothing behind; one that is created has its pin from the start.
TEST(SinkFilter, FilterWhosePinCannotBeMadeIsNotCreated) {
    // Each allocation of the filter's construction in turn, until one goes through untouched.
    for (int n = 1;; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        LONG objects = CBaseObject::ObjectsActive();
        failing_allocation::FailNth(n);
        ComPtr<IBaseFilter> filter = NewSink();
        int made = failing_allocation::Count();
        failing_allocation::FailNth(0);
        if (made < n) {
            ASSERT_TRUE(filter);
            EXPECT_GE(n, 3) << "the filter and its pin were never allocated";
            EXPECT_NE(AsSink(filter.Get())->GetPin(0), nullptr);
            break;
        }
        EXPECT_FALSE(filter);
        EXPECT_EQ(CBaseObject::ObjectsActive(), objects) << "a half-made filter was kept";
        ASSERT_LT(n, 20);
    }
}

TEST(SinkFilter, AnswersItsInterfacesOnly) {
    ComPtr<IBaseFilter> filter = NewSink();
    ASSERT_TRUE(filter);
    struct {
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {&IID_ICallbackSink, S_OK},
        {&IID_IBaseFilter, S_OK},
        {&IID_IMediaFilter, S_OK},
        {&IID_IPersist, S_OK},
        {&IID_IAMovieSetup, S_OK},
        {&IID_IUnknown, S_OK},
        {&IID_IMediaSeeking, E_NOINTERFACE},
        {&IID_IMediaPosition, E_NOINTERFACE},
        {&IID_IReferenceClock, E_NOINTERFACE},
        {&IID_ISpecifyPropertyPages, E_NOINTERFACE},
        {&IID_IPin, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        void* p = reinterpret_cast<void*>(1);
        HRESULT hr = filter->QueryInterface(*c.iid, &p);
        EXPECT_EQ(hr, c.expected);
        if (SUCCEEDED(hr))
            static_cast<IUnknown*>(p)->Release();
        else
            EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(filter->QueryInterface(IID_ICallbackSink, nullptr), E_POINTER);

    // ICallbackSink counts on the whole filter and leads back to its other interfaces.
    ComPtr<ICallbackSink> sink = CallbackSinkOf(filter.Get());
    ASSERT_TRUE(sink);
    ULONG before = filter->AddRef();
    ULONG viaSink = sink->AddRef();
    EXPECT_EQ(viaSink, before + 1);
    sink->Release();
    filter->Release();
    ComPtr<IBaseFilter> back;
    ASSERT_EQ(sink->QueryInterface(IID_IBaseFilter, back.PutVoid()), S_OK);
    EXPECT_EQ(back.Get(), filter.Get());
}

TEST(SinkFilter, LeavingStoppedNeedsAConnectedPin) {
    for (bool pinMade : {false, true}) {
        SCOPED_TRACE(pinMade ? "pin made" : "no pin yet");
        ComPtr<IBaseFilter> filter = NewSink();
        ASSERT_TRUE(filter);
        if (pinMade) {
            ASSERT_TRUE(FindPin(filter.Get(), PINDIR_INPUT));
        }
        EXPECT_EQ(filter->Pause(), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(filter->Run(0), VFW_E_NOT_CONNECTED);
        FILTER_STATE state = State_Running;
        EXPECT_EQ(filter->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);
        EXPECT_EQ(filter->Stop(), S_OK);
    }
}

TEST(SinkFilter, GetFormatWithoutAConnection) {
    ComPtr<IBaseFilter> filter = NewSink();
    ASSERT_TRUE(filter);
    ComPtr<ICallbackSink> sink = CallbackSinkOf(filter.Get());
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->GetFormat(nullptr), E_POINTER);
    SinkFormat format = untouched;
    EXPECT_EQ(sink->GetFormat(&format), VFW_E_NOT_CONNECTED); // no pin yet
    EXPECT_TRUE(SameFormat(format, untouched));
    ASSERT_TRUE(FindPin(filter.Get(), PINDIR_INPUT));
    EXPECT_EQ(sink->GetFormat(&format), VFW_E_NOT_CONNECTED); // pin, no connection
    EXPECT_TRUE(SameFormat(format, untouched));
    EXPECT_EQ(sink->SetCallback(nullptr), S_OK);
}

// A connection offered to the sink's pin by an output pin: accepted when it is packed 16-bit
// or 24-bit PCM, in a plain or an extensible wave format, and read back by GetFormat; anything
// the callback's client could not write as PCM of the reported format is refused.
struct ConnectionCase {
    const char* name;
    CMediaType (*type)();
    HRESULT connect;
    SinkFormat format;
};

class SinkConnection : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(SinkConnection, IsJudgedByItsPcmFormatAndReadBackByGetFormat) {
    const ConnectionCase& c = GetParam();
    ComPtr<IBaseFilter> filter = NewSink();
    ASSERT_TRUE(filter);
    ComPtr<ICallbackSink> sink = CallbackSinkOf(filter.Get());
    ComPtr<IPin> input = FindPin(filter.Get(), PINDIR_INPUT);
    CMediaType type = c.type();
    ComPtr<IBaseFilter> source(TestSource::Create(type, {}));
    ASSERT_TRUE(source);
    ComPtr<IPin> output = FindPin(source.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(sink && input && output);

    EXPECT_EQ(input->QueryAccept(&type), c.connect == S_OK ? S_OK : S_FALSE);
    ASSERT_EQ(input->ReceiveConnection(output.Get(), &type), c.connect);
    SinkFormat format = untouched;
    EXPECT_EQ(sink->GetFormat(&format), c.connect == S_OK ? S_OK : VFW_E_NOT_CONNECTED);
    EXPECT_TRUE(SameFormat(format, c.connect == S_OK ? c.format : untouched))
        << format.sampleRate << "/" << format.channels << "/" << format.bitsPerSample;

    if (c.connect == S_OK) {
        ComPtr<IPin> peer;
        EXPECT_EQ(input->ConnectedTo(peer.Put()), S_OK);
        EXPECT_EQ(peer.Get(), output.Get());
        EXPECT_EQ(input->Disconnect(), S_OK);
    }
    format = untouched;
    EXPECT_EQ(sink->GetFormat(&format), VFW_E_NOT_CONNECTED);
    EXPECT_TRUE(SameFormat(format, untouched));
}

// The IEEE float subformat of an extensible wave format.
constexpr GUID floatSubFormat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr HRESULT refused = VFW_E_NO_ACCEPTABLE_TYPES;

INSTANTIATE_TEST_SUITE_P(
    Types, SinkConnection,
    ::testing::Values(
        ConnectionCase{"Pcm", [] { return PcmType(48000, 1); }, S_OK, {48000, 1, 16}},
        ConnectionCase{"Pcm24", [] { return PcmType(48000, 2, 24); }, S_OK, {48000, 2, 24}},
        ConnectionCase{"Extensible24",
                       [] { return ExtensibleType(48000, 2, 24, 24, pcmSubFormat); },
                       S_OK,
                       {48000, 2, 24}},
        ConnectionCase{"Extensible16Mono",
                       [] { return ExtensibleType(44100, 1, 16, 16, pcmSubFormat); },
                       S_OK,
                       {44100, 1, 16}},
        // PCMWAVEFORMAT: a WAVEFORMATEX without its cbSize.
        ConnectionCase{"BlockOfExactly16Bytes",
                       [] { return TypeWithBlock(MEDIATYPE_Audio, 16); },
                       S_OK,
                       {22050, 1, 16}},
        ConnectionCase{"Extensible24In32", [] { return ExtensibleType(48000, 2, 32, 24, pcmSubFormat); },
                       refused, {}},
        ConnectionCase{"ExtensibleFloat",
                       [] { return ExtensibleType(48000, 2, 32, 32, floatSubFormat); }, refused,
                       {}},
        ConnectionCase{"Pcm8", [] { return PcmType(8000, 1, 8); }, refused, {}},
        ConnectionCase{"Pcm32", [] { return PcmType(48000, 2, 32); }, refused, {}},
        ConnectionCase{"CompressedMp3", [] { return Mp3Type(44100, 2, 128); }, refused, {}},
        ConnectionCase{"BlockOf15Bytes", [] { return TypeWithBlock(MEDIATYPE_Audio, 15); },
                       refused, {}},
        ConnectionCase{"NoBlock", [] { return TypeWithBlock(MEDIATYPE_Audio, 0); }, refused, {}},
        ConnectionCase{"Video", [] { return TypeWithBlock(MEDIATYPE_Video, 18); }, refused, {}}),
    [](const ::testing::TestParamInfo<ConnectionCase>& info) {
        return std::string(info.param.name);
    });

// A sink connected in a real graph to a test source that never streams, so that the test
// alone drives the sink's state and its pin's IMemInputPin.
class ConnectedSink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.PutVoid()),
                  S_OK);
        source = ComPtr<IBaseFilter>(TestSource::Create(PcmType(44100, 2), {}));
        filter = NewSink();
        ASSERT_TRUE(source && filter);
        ASSERT_EQ(graph->AddFilter(source.Get(), L"source"), S_OK);
        ASSERT_EQ(graph->AddFilter(filter.Get(), L"sink"), S_OK);
        ComPtr<IPin> output = FindPin(source.Get(), PINDIR_OUTPUT);
        input = FindPin(filter.Get(), PINDIR_INPUT);
        ASSERT_TRUE(output && input);
        ASSERT_EQ(graph->ConnectDirect(output.Get(), input.Get(), nullptr), S_OK);
        ASSERT_EQ(input->QueryInterface(IID_IMemInputPin, memInput.PutVoid()), S_OK);
        watch = std::make_unique<CompletionWatch>(graph.Get());
        ASSERT_TRUE(watch->IsReady());
        sink = CallbackSinkOf(filter.Get());
        ASSERT_TRUE(sink);
        ASSERT_EQ(sink->SetCallback(&recorder), S_OK);
        ASSERT_TRUE(samples.IsReady());
    }

    void TearDown() override {
        if (filter)
            filter->Stop();
    }

    HRESULT ReceiveBytes(const std::vector<uint8_t>& bytes) {
        ComPtr<IMediaSample> sample = samples.Make(bytes);
        return sample ? memInput->Receive(sample.Get()) : E_UNEXPECTED;
    }

    int Completions() { return watch->Count(filter.Get()); }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source, filter;
    ComPtr<IPin> input;
    ComPtr<IMemInputPin> memInput;
    ComPtr<ICallbackSink> sink;
    std::unique_ptr<CompletionWatch> watch;
    SampleRecorder recorder;
    SampleMaker samples;
};

TEST_F(ConnectedSink, GetFormatReadsTheConnection) {
    SinkFormat format = untouched;
    ASSERT_EQ(sink->GetFormat(&format), S_OK);
    EXPECT_TRUE(SameFormat(format, SinkFormat{44100, 2, 16}));
    EXPECT_EQ(filter->Pause(), S_OK);
    EXPECT_EQ(filter->Run(0), S_OK);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
}

// Delivery does not depend on the state: whatever reaches Receive reaches the callback.
enum class Condition { Stopped, Paused, Running, FlushingWhilePaused, FlushingWhileRunning };

std::string ConditionName(const ::testing::TestParamInfo<Condition>& info) {
    const char* names[] = {"Stopped", "Paused", "Running", "FlushingWhilePaused",
                           "FlushingWhileRunning"};
    return names[static_cast<int>(info.param)];
}

class DeliveryIn : public ConnectedSink, public ::testing::WithParamInterface<Condition> {};

TEST_P(DeliveryIn, EverySampleReachesTheCallback) {
    Condition condition = GetParam();
    if (condition == Condition::Paused || condition == Condition::FlushingWhilePaused) {
        ASSERT_EQ(filter->Pause(), S_OK);
    }
    if (condition == Condition::Running || condition == Condition::FlushingWhileRunning) {
        ASSERT_EQ(filter->Run(0), S_OK);
    }
    bool flushing =
        condition == Condition::FlushingWhilePaused || condition == Condition::FlushingWhileRunning;
    if (flushing) {
        ASSERT_EQ(input->BeginFlush(), S_OK);
    }

    EXPECT_EQ(ReceiveBytes({1, 2, 3, 4, 5}), S_OK);
    EXPECT_EQ(ReceiveBytes({}), S_OK);
    EXPECT_EQ(recorder.Lengths(), (std::vector<int>{5, 0}));
    EXPECT_EQ(recorder.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    if (flushing) {
        EXPECT_EQ(input->EndFlush(), S_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(State, DeliveryIn,
                         ::testing::Values(Condition::Stopped, Condition::Paused,
                                           Condition::Running, Condition::FlushingWhilePaused,
                                           Condition::FlushingWhileRunning),
                         ConditionName);

TEST_F(ConnectedSink, CallbacksAnswerIsIgnored) {
    ASSERT_EQ(filter->Run(0), S_OK);
    recorder.SetAnswer(-1);
    EXPECT_EQ(ReceiveBytes({9}), S_OK);
    EXPECT_EQ(ReceiveBytes({8, 7}), S_OK);
    EXPECT_EQ(recorder.Bytes(), (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(ConnectedSink, ReceiveMultipleCallsTheCallbackInOrder) {
    ASSERT_EQ(filter->Run(0), S_OK);
    ComPtr<IMediaSample> a = samples.Make({1}), b = samples.Make({2, 2}),
                         c = samples.Make({3, 3, 3});
    ASSERT_TRUE(a && b && c);
    IMediaSample* batch[] = {a.Get(), b.Get(), c.Get()};
    long processed = 0;
    EXPECT_EQ(memInput->ReceiveMultiple(batch, 3, &processed), S_OK);
    EXPECT_EQ(processed, 3);
    EXPECT_EQ(recorder.Lengths(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(recorder.Bytes(), (std::vector<uint8_t>{1, 2, 2, 3, 3, 3}));
}

TEST_F(ConnectedSink, SampleWithoutABufferIsRefusedAndThePinStaysUsable) {
    ASSERT_EQ(filter->Run(0), S_OK);
    BufferlessSample broken(E_UNEXPECTED);
    EXPECT_EQ(memInput->Receive(&broken), E_UNEXPECTED);
    EXPECT_EQ(recorder.Calls(), 0);
    EXPECT_EQ(ReceiveBytes({4}), S_OK);
    EXPECT_EQ(recorder.Lengths(), (std::vector<int>{1}));
}

TEST_F(ConnectedSink, DisconnectingEndsTheFormat) {
    SinkFormat format = untouched;
    ASSERT_EQ(graph->Disconnect(input.Get()), S_OK);
    EXPECT_EQ(sink->GetFormat(&format), VFW_E_NOT_CONNECTED);
    EXPECT_TRUE(SameFormat(format, untouched));
    EXPECT_EQ(filter->Pause(), VFW_E_NOT_CONNECTED);
}

// End of stream, step by step: what each EndOfStream answers and how many EC_COMPLETE the
// graph has been sent by the sink at each check.
enum class Step {
    Pause,
    Run,
    Stop,
    BeginFlush,
    EndFlush,
    EosOk,
    EosFalse,
    EosWrongState,
    None,
    One
};

struct EndCase {
    const char* name;
    std::vector<Step> steps;
};

class EndOfStreamRules : public ConnectedSink, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfStreamRules, OneCompletionPerStreamWhileRunning) {
    int index = 0;
    for (Step step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step) {
        case Step::Pause:
            ASSERT_EQ(filter->Pause(), S_OK);
            break;
        case Step::Run:
            ASSERT_EQ(filter->Run(0), S_OK);
            break;
        case Step::Stop:
            ASSERT_EQ(filter->Stop(), S_OK);
            break;
        case Step::BeginFlush:
            ASSERT_EQ(input->BeginFlush(), S_OK);
            break;
        case Step::EndFlush:
            ASSERT_EQ(input->EndFlush(), S_OK);
            break;
        case Step::EosOk:
            EXPECT_EQ(input->EndOfStream(), S_OK);
            break;
        case Step::EosFalse:
            EXPECT_EQ(input->EndOfStream(), S_FALSE);
            break;
        case Step::EosWrongState:
            EXPECT_EQ(input->EndOfStream(), VFW_E_WRONG_STATE);
            break;
        case Step::None:
            EXPECT_EQ(Completions(), 0);
            break;
        case Step::One:
            EXPECT_EQ(Completions(), 1);
            break;
        }
    }
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfStreamRules,
    ::testing::Values(
        EndCase{"TwiceWhileRunningGivesOne",
                {S::Run, S::EosOk, S::EosOk, S::One, S::EosOk, S::None}},
        EndCase{"WhilePausedWaitsForRun", {S::Pause, S::EosOk, S::None, S::Run, S::One}},
        EndCase{"WhileFlushingAnswersFalse",
                {S::Run, S::BeginFlush, S::EosFalse, S::EndFlush, S::None, S::EosOk, S::One}},
        EndCase{"WhileStoppedIsWrongState", {S::EosWrongState, S::Pause, S::Run, S::None}},
        EndCase{"EachRunFromStoppedIsANewStream",
                {S::Run, S::EosOk, S::One, S::Stop, S::Run, S::EosOk, S::One}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
