// The sink at the end of a real graph: test source -> the platform's ACM wrapper (MP3 decoder)
// -> Pcmdock created by class identifier. Every decoded byte must reach the callback once, in
// order, and the connection's format must be the decoder's output format. And test source ->
// Pcmdock for PCM of 16 and 24 bits, which needs no decoder.
#include "support.h"

#include "SampleRecorder.h"
#include "TestGraph.h"
#include "TestSource.h"
#include "TestTypes.h"
#include "PcmWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Plays MP3 fixtures through a source, decoder and sink, and checks what a SampleRecorder
// collected from the sink's callback. PlaybackGraph does all its building in the constructor, and
// tests check Built before they use its members. The decoding test then sets the callback, lets
// Play run to completion and compares the PCM with a reference file. The flow test runs the graph
// by hand instead, because it has to swap the callback between start and completion.
struct Mp3Fixture {
    const char* name;
    DWORD sampleRate;
    WORD channels;
    DWORD kbits;
};

// Source, decoder and sink, connected pin to pin the way the player builds its graph.
class PlaybackGraph {
public:
    // A constructor cannot return a result, so each failed step just returns. The connection
    // results then keep their initial E_FAIL and Built answers false.
    explicit PlaybackGraph(const Mp3Fixture& fixture) {
        std::vector<uint8_t> stream =
            test::ReadFileBytes(test::FixturePath((std::string(fixture.name) + ".mp3").c_str()));
        if (stream.empty())
            return;
        source = ComPtr<IBaseFilter>(TestSource::Create(
            Mp3Type(fixture.sampleRate, fixture.channels, fixture.kbits), stream));
        if (!source ||
            FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGraphBuilder, graph.PutVoid())) ||
            FAILED(CoCreateInstance(CLSID_ACMWrapper, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IBaseFilter, decoder.PutVoid())) ||
            FAILED(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IBaseFilter, sink.PutVoid())) ||
            FAILED(sink->QueryInterface(IID_ICallbackSink, callbackSink.PutVoid())))
            return;
        // The graph connects pins only of filters it contains, so all three are added before any
        // connection is made.
        if (FAILED(graph->AddFilter(source.Get(), L"source")) ||
            FAILED(graph->AddFilter(decoder.Get(), L"decoder")) ||
            FAILED(graph->AddFilter(sink.Get(), L"sink")))
            return;
        ComPtr<IPin> sourceOut = FindPin(source.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> decoderIn = FindPin(decoder.Get(), PINDIR_INPUT);
        ComPtr<IPin> decoderOut = FindPin(decoder.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> sinkIn = FindPin(sink.Get(), PINDIR_INPUT);
        if (!sourceOut || !decoderIn || !decoderOut || !sinkIn)
            return;
        // ConnectDirect inserts no other filters, so the sink is tested against this decoder
        // alone. The source side comes first because the decoder derives its output format from
        // its connected input.
        connectSource = graph->ConnectDirect(sourceOut.Get(), decoderIn.Get(), nullptr);
        connectSink = graph->ConnectDirect(decoderOut.Get(), sinkIn.Get(), nullptr);
        watch = std::make_unique<CompletionWatch>(graph.Get());
        graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    }

    // Also stops a graph that a failed assertion left running, before the members release the
    // filters.
    ~PlaybackGraph() {
        if (control)
            control->Stop();
    }

    bool Built() const {
        return connectSource == S_OK && connectSink == S_OK && watch && watch->IsReady() && control;
    }

    // Runs the graph until the sink reports the end of the stream, then stops it.
    bool Play() {
        if (FAILED(control->Run()))
            return false;
        // The graph is stopped after a timeout too, so streaming has ended in both cases when the
        // recorder is read.
        bool completed = watch->Wait(sink.Get(), 30000);
        control->Stop();
        return completed;
    }

    // Members are destroyed in reverse order, so the event watch and the control interface go
    // before the filters, and the graph goes last.
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source, decoder, sink;
    ComPtr<ICallbackSink> callbackSink;
    ComPtr<IMediaControl> control;
    std::unique_ptr<CompletionWatch> watch;
    HRESULT connectSource = E_FAIL, connectSink = E_FAIL;
};

// Every reference sample once, in order: aligned, within +/-2 LSB over the whole decode, and
// no longer or shorter than the reference by more than a frame's worth of decoder delay.
void ExpectReferencePcm(SampleRecorder& recorder, const char* fixture, int channels) {
    // A failing ASSERT here leaves only this function, not the test that called it.
    std::vector<int16_t> reference =
        test::ReadPcm16(test::FixturePath((std::string(fixture) + ".raw").c_str()));
    ASSERT_FALSE(reference.empty()) << fixture;
    std::vector<int16_t> got = recorder.Pcm16();
    ASSERT_FALSE(got.empty());
    test::PcmMatch match = test::ComparePcm(got, reference, channels);
    ASSERT_TRUE(match.aligned);
    EXPECT_LE(match.maxDiff, 2);
    // The samples are interleaved, so dividing by the channels gives frames: 2304 stereo values
    // are 1152 frames.
    long gotFrames = static_cast<long>(got.size()) / channels;
    long referenceFrames = static_cast<long>(reference.size()) / channels;
    EXPECT_LE(std::labs(gotFrames - referenceFrames), 1152)
        << gotFrames << " vs " << referenceFrames;
    // The comparison must cover the whole overlap, or a match on a short stretch would pass. With
    // 10000 and 9500 frames and an offset of 500, at least 9000 must have been compared.
    EXPECT_GE(static_cast<long>(match.framesCompared),
              std::min(gotFrames, referenceFrames) - std::labs(match.offset));
}

class DecodedFixture : public ::testing::TestWithParam<Mp3Fixture> {};

TEST_P(DecodedFixture, FormatIsTheDecodersAndEveryByteReachesTheCallbackOnce) {
    const Mp3Fixture& fixture = GetParam();
    PlaybackGraph g(fixture);
    ASSERT_TRUE(g.Built()) << std::hex << g.connectSource << " " << g.connectSink;

    // The format is known from the connection alone, so it is read before the graph runs.
    SinkFormat format = {};
    ASSERT_EQ(g.callbackSink->GetFormat(&format), S_OK);
    EXPECT_EQ(format.sampleRate, static_cast<int>(fixture.sampleRate));
    EXPECT_EQ(format.channels, fixture.channels);
    EXPECT_EQ(format.bitsPerSample, 16);

    SampleRecorder recorder;
    // Set before Play, since samples delivered without a callback would be missing from the
    // comparison.
    ASSERT_EQ(g.callbackSink->SetCallback(&recorder), S_OK);
    ASSERT_TRUE(g.Play());
    ExpectReferencePcm(recorder, fixture.name, fixture.channels);
}

INSTANTIATE_TEST_SUITE_P(Mp3, DecodedFixture,
                         ::testing::Values(Mp3Fixture{"s44_128", 44100, 2, 128},
                                           Mp3Fixture{"m24_64", 24000, 1, 64}),
                         [](const ::testing::TestParamInfo<Mp3Fixture>& info) {
                             // The fixture's name serves as the test name as well as the file
                             // name, so it may hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// What happens to the flow when the callback is absent or replaced while a sample is being
// delivered (the third call is held until the replacement is stored).
struct FlowCase {
    const char* name;
    bool callbackFromStart;
    // None leaves the callback setting alone, Null removes the callback, and Same stores the
    // recorder a second time.
    enum Replacement { None, Null, Same } replacement;
    enum Outcome { NoCalls, ThreeCalls, AllPcm } outcome;
};

class CallbackFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(CallbackFlow, GraphPlaysToTheEnd) {
    const FlowCase& c = GetParam();
    const Mp3Fixture fixture = {"s44_128", 44100, 2, 128};
    PlaybackGraph g(fixture);
    ASSERT_TRUE(g.Built());

    SampleRecorder recorder;
    if (c.callbackFromStart) {
        ASSERT_EQ(g.callbackSink->SetCallback(&recorder), S_OK);
    }
    // Holding the third call guarantees that the replacement happens during a delivery and not
    // between two.
    if (c.replacement != FlowCase::None)
        recorder.HoldCall(3);

    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    if (c.replacement != FlowCase::None) {
        ASSERT_TRUE(recorder.WaitHeld(10000));
        // SetCallback has to return while the third call is still held. Release comes after it, so
        // the fourth delivery already sees the new setting.
        ASSERT_EQ(
            g.callbackSink->SetCallback(c.replacement == FlowCase::Same ? &recorder : nullptr),
            S_OK);
        recorder.Release();
    }
    EXPECT_TRUE(g.watch->Wait(g.sink.Get(), 30000));
    g.control->Stop();

    switch (c.outcome) {
    case FlowCase::NoCalls:
        EXPECT_EQ(recorder.Calls(), 0);
        break;
    case FlowCase::ThreeCalls:
        // The recorder counts a call before holding it, so the third is included; with the
        // callback now null, no fourth may follow.
        EXPECT_EQ(recorder.Calls(), 3);
        break;
    case FlowCase::AllPcm:
        ExpectReferencePcm(recorder, fixture.name, fixture.channels);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Callback, CallbackFlow,
    ::testing::Values(
        FlowCase{"NoCallbackConsumesEverySample", false, FlowCase::None, FlowCase::NoCalls},
        FlowCase{"NullWhileFlowingStopsTheCalls", true, FlowCase::Null, FlowCase::ThreeCalls},
        FlowCase{"SameObjectAgainKeepsEveryByteOnce", true, FlowCase::Same, FlowCase::AllPcm}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// PCM straight from a source, as the network source delivers an uncompressed stream: every
// byte reaches the callback as it was sent, in pieces that split frames, and GetFormat names
// the width of the connection's samples.
struct StraightCase {
    const char* name;
    CMediaType (*type)();
    SinkFormat format;
};

class StraightPcm : public ::testing::TestWithParam<StraightCase> {};

TEST_P(StraightPcm, EveryByteReachesTheCallbackAsItCame) {
    const StraightCase& c = GetParam();
    std::vector<uint8_t> payload(6 * 48000 / 10 + 5);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 37 + i / 256);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.PutVoid()),
              S_OK);
    // 1000 bytes a sample: not a whole number of 24-bit frames.
    ComPtr<IBaseFilter> source(TestSource::Create(c.type(), payload, 1000));
    ComPtr<IBaseFilter> sink;
    ComPtr<ICallbackSink> callbackSink;
    ASSERT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, sink.PutVoid()),
              S_OK);
    ASSERT_EQ(sink->QueryInterface(IID_ICallbackSink, callbackSink.PutVoid()), S_OK);
    ASSERT_TRUE(source);
    ASSERT_EQ(graph->AddFilter(source.Get(), L"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), L"sink"), S_OK);
    ComPtr<IPin> out = FindPin(source.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = FindPin(sink.Get(), PINDIR_INPUT);
    ASSERT_TRUE(out && in);
    ASSERT_EQ(graph->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
    SinkFormat format = {};
    ASSERT_EQ(callbackSink->GetFormat(&format), S_OK);
    EXPECT_EQ(format.sampleRate, c.format.sampleRate);
    EXPECT_EQ(format.channels, c.format.channels);
    EXPECT_EQ(format.bitsPerSample, c.format.bitsPerSample);

    SampleRecorder recorder;
    ASSERT_EQ(callbackSink->SetCallback(&recorder), S_OK);
    CompletionWatch watch(graph.Get());
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.PutVoid()), S_OK);
    ASSERT_TRUE(watch.IsReady());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(watch.Wait(sink.Get(), 30000));
    control->Stop();
    EXPECT_EQ(recorder.Bytes(), payload);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, StraightPcm,
    ::testing::Values(
        StraightCase{"Extensible24", [] { return ExtensibleType(48000, 2, 24, 24, pcmSubFormat); },
                     {48000, 2, 24}},
        StraightCase{"Plain24Mono", [] { return PcmType(48000, 1, 24); }, {48000, 1, 24}},
        StraightCase{"Plain16", [] { return PcmType(44100, 2); }, {44100, 2, 16}}),
    [](const ::testing::TestParamInfo<StraightCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
