// The AAC decoder filter's streaming where the platform's transform under Wine cannot be made
// to show it: a transform that holds output until drained, drops it in a flush, provides its
// own samples, offers float alone or changes its output stream. ScriptedTransform stands in
// for the platform's class in this process; the filter is Pcmdock.ax's, in a real graph with
// the real sink, fed the fixture's ADTS frames.
#include "support.h"

#include "AacFixtures.h"
#include "FrameSource.h"
#include "SampleRecorder.h"
#include "ScriptedTransform.h"
#include "TestGraph.h"

#include <AacDecoderClass.h>
#include <AacMediaTypes.h>
#include <ComPtr.h>
#include <ICallbackSink.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FrameCount = 20;

// What the stand-in makes of the inputs numbered in order: 1024 frames each, the left sample
// the input's number, the right the frame's place.
std::vector<int16_t> ScriptedPcm(const std::vector<int>& inputs) {
    std::vector<int16_t> pcm;
    for (int input : inputs)
        for (int i = 0; i < 1024; ++i) {
            pcm.push_back(static_cast<int16_t>(input));
            pcm.push_back(static_cast<int16_t>(i));
        }
    return pcm;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i < to; ++i)
        r.push_back(i);
    return r;
}

struct ScriptCase {
    const char* name;
    TransformScript script;
    int flushBefore;
    std::vector<int> delivered; // the inputs whose output reaches the sink, in order
    int rateAtEnd;              // the sink's format at the end
};

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const ScriptCase ScriptCases[] = {
    {"HeldOutputComesOutAtTheDrain", {false, false, 1, -1}, -1, Range(0, FrameCount), 44100},
    // Inputs 8 and 9 are held when the flush comes: they go, and the stream goes on.
    {"HeldOutputGoesInAFlush",
     {false, false, 2, -1},
     10,
     Joined(Range(0, 8), Range(10, FrameCount)),
     44100},
    {"SamplesTheTransformProvides", {true, false, 1, -1}, -1, Range(0, FrameCount), 44100},
    {"FloatTurnedTo16Bits", {false, true, 0, -1}, -1, Range(0, FrameCount), 44100},
    {"StreamChangeTakesTheNewRate", {false, false, 0, 5}, -1, Range(0, FrameCount), 88200},
};

class ScriptedDecode : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptedDecode, EveryOutputReachesTheSinkInItsFormat) {
    const ScriptCase& c = GetParam();
    ScriptedTransformClass standIn(c.script);
    ASSERT_TRUE(standIn.Registered());

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> decoder, sink;
    ComPtr<ICallbackSink> callbackSink;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_AacDecoderFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, decoder.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, sink.PutVoid()),
              S_OK);
    ASSERT_EQ(callbackSink.QueryFrom(sink.Get(), IID_ICallbackSink), S_OK);
    const Frames frames = AdtsFrames(FrameCount);
    ASSERT_EQ(frames.size(), static_cast<size_t>(FrameCount));
    ComPtr<IBaseFilter> source(
        FrameSource::Create(AdtsType(), frames, 1024 * 10000000LL / 44100, c.flushBefore));
    ASSERT_TRUE(source);
    ASSERT_EQ(graph->AddFilter(source.Get(), L"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(decoder.Get(), AacDecoderFilterName), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), L"sink"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(FindPin(source.Get(), PINDIR_OUTPUT).Get(),
                                   FindPin(decoder.Get(), PINDIR_INPUT).Get(), nullptr),
              S_OK);
    ASSERT_EQ(graph->ConnectDirect(FindPin(decoder.Get(), PINDIR_OUTPUT).Get(),
                                   FindPin(sink.Get(), PINDIR_INPUT).Get(), nullptr),
              S_OK);
    EXPECT_EQ(standIn.Made(), 1);

    SinkFormat format = {};
    ASSERT_EQ(callbackSink->GetFormat(&format), S_OK);
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.bitsPerSample, 16);

    SampleRecorder recorder;
    ASSERT_EQ(callbackSink->SetCallback(&recorder), S_OK);
    CompletionWatch watch(graph.Get());
    ASSERT_TRUE(watch.IsReady());
    ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(graph.Get(), IID_IMediaControl), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(watch.Wait(sink.Get(), 30000));
    control->Stop();
    ASSERT_EQ(callbackSink->SetCallback(nullptr), S_OK);

    EXPECT_EQ(recorder.Pcm16(), ScriptedPcm(c.delivered));
    ASSERT_EQ(callbackSink->GetFormat(&format), S_OK);
    EXPECT_EQ(format.sampleRate, c.rateAtEnd);
    EXPECT_EQ(format.channels, 2);
}

INSTANTIATE_TEST_SUITE_P(Transform, ScriptedDecode, ::testing::ValuesIn(ScriptCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
