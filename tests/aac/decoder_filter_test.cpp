// Pcmdock.ax's AAC decoder filter in real graphs: a source of ffmpeg's AAC-LC frames (ADTS as
// they are, or bare with their config) -> the decoder, created through COM -> the sample sink
// or a recording renderer. The PCM must match ffmpeg's own decode of the same frames to the
// last frame (the drain at the end), through a flush too; the time stamps follow the input's.
// Under Wine the decoder runs on GStreamer's FFmpeg AAC decoder, so this fails where that
// plugin is missing for this architecture.
#include "support.h"

#include "AacFixtures.h"
#include "FrameSource.h"
#include "RecordingRenderer.h"
#include "SampleRecorder.h"
#include "TestGraph.h"

#include <AacDecoderClass.h>
#include <AacMediaTypes.h>
#include <ComPtr.h>
#include <ICallbackSink.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr DWORD Rate = 44100;
constexpr WORD Channels = 2;
constexpr long FrameLength = 1024;
constexpr REFERENCE_TIME FrameDuration = FrameLength * 10000000LL / Rate;
// AAC-LC, 44.1 kHz, stereo: what ffmpeg's ADTS headers of the fixture say.
const std::vector<uint8_t> Config = {0x12, 0x10};

// An audio type of subtype with a WAVEFORMATEX of tag, then extra.
CMediaType WaveType(const GUID& subtype, WORD tag, const std::vector<uint8_t>& extra,
                    DWORD rate = Rate) {
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = tag;
    wfx.nChannels = Channels;
    wfx.nSamplesPerSec = rate;
    wfx.nBlockAlign = 1;
    wfx.cbSize = static_cast<WORD>(extra.size());
    std::vector<uint8_t> block(sizeof wfx);
    std::memcpy(block.data(), &wfx, sizeof wfx);
    block.insert(block.end(), extra.begin(), extra.end());
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(block.data(), static_cast<ULONG>(block.size()));
    return type;
}

// HEAACWAVEINFO's tail, then the config (if any).
std::vector<uint8_t> HeAacTail(WORD payload, const std::vector<uint8_t>& config) {
    std::vector<uint8_t> tail = {
        static_cast<uint8_t>(payload), 0, HeAacProfileNotSpecified, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    tail.insert(tail.end(), config.begin(), config.end());
    return tail;
}

struct TypeCase {
    const char* name;
    CMediaType (*type)();
    enum Carriage { Adts, Bare, Loas } carriage; // Bare: the ADTS frames without their headers
    // The rate the output is connected at, before the first frame is decoded.
    DWORD connectedRate = Rate;
};

const TypeCase TypeCases[] = {
    {"Adts", AdtsType, TypeCase::Adts},
    // A wave format that says 48 kHz: the first frame's header says otherwise, and the sink
    // follows it from the first sample on.
    {"AdtsHeaderOverTheWaveFormat",
     [] { return WaveType(MEDIASUBTYPE_MPEG_ADTS_AAC, 0x1600, {}, 48000); }, TypeCase::Adts, 48000},
    {"RawAac1", [] { return WaveType(MEDIASUBTYPE_RAW_AAC1, 0x00FF, Config); }, TypeCase::Bare},
    {"HeAacRaw",
     [] { return WaveType(MEDIASUBTYPE_MPEG_HEAAC, 0x1610, HeAacTail(HeAacPayloadRaw, Config)); },
     TypeCase::Bare},
    // No config: the decoder takes the one of the first frame's header.
    {"HeAacAdts",
     [] { return WaveType(MEDIASUBTYPE_MPEG_HEAAC, 0x1610, HeAacTail(HeAacPayloadAdts, {})); },
     TypeCase::Adts},
    // The config in band: the transform reads it from the stream.
    {"Loas", [] { return WaveType(MEDIASUBTYPE_MPEG_LOAS, 0x1602, {}); }, TypeCase::Loas},
    {"HeAacLoas",
     [] { return WaveType(MEDIASUBTYPE_MPEG_HEAAC, 0x1610, HeAacTail(HeAacPayloadLoas, {})); },
     TypeCase::Loas},
};

Frames FramesOf(TypeCase::Carriage carriage) {
    if (carriage == TypeCase::Loas)
        return LoasFrames();
    return carriage == TypeCase::Bare ? BareFrames(AdtsFrames()) : AdtsFrames();
}

// Source -> decoder -> renderer, connected pin to pin.
struct DecoderGraph {
    DecoderGraph(const CMediaType& type, Frames frames, IBaseFilter* renderer,
                 int flushBefore = -1) {
        source = ComPtr<IBaseFilter>(
            FrameSource::Create(type, std::move(frames), FrameDuration, flushBefore));
        if (!source || FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IGraphBuilder, graph.PutVoid())))
            return;
        created = CoCreateInstance(CLSID_AacDecoderFilter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, decoder.PutVoid());
        if (FAILED(created) || FAILED(graph->AddFilter(source.Get(), L"source")) ||
            FAILED(graph->AddFilter(decoder.Get(), AacDecoderFilterName)) ||
            FAILED(graph->AddFilter(renderer, L"renderer")))
            return;
        ComPtr<IPin> sourceOut = FindPin(source.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> decoderIn = FindPin(decoder.Get(), PINDIR_INPUT);
        ComPtr<IPin> decoderOut = FindPin(decoder.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> rendererIn = FindPin(renderer, PINDIR_INPUT);
        if (!sourceOut || !decoderIn || !decoderOut || !rendererIn)
            return;
        connectSource = graph->ConnectDirect(sourceOut.Get(), decoderIn.Get(), nullptr);
        connectRenderer = graph->ConnectDirect(decoderOut.Get(), rendererIn.Get(), nullptr);
        watch = std::make_unique<CompletionWatch>(graph.Get());
        graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    }
    ~DecoderGraph() {
        if (control)
            control->Stop();
    }
    bool Built() const {
        return connectSource == S_OK && connectRenderer == S_OK && watch && watch->IsReady() &&
               control;
    }
    // Runs until renderer reports the end of the stream, then stops.
    bool Play(IBaseFilter* renderer) {
        if (FAILED(control->Run()))
            return false;
        const bool completed = watch->Wait(renderer, 60000);
        control->Stop();
        return completed;
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source, decoder;
    ComPtr<IMediaControl> control;
    std::unique_ptr<CompletionWatch> watch;
    HRESULT created = E_FAIL, connectSource = E_FAIL, connectRenderer = E_FAIL;
};

class DecoderFilter : public ::testing::TestWithParam<TypeCase> {};

// Every frame's samples, the last one's too, and none added: ffmpeg's decode to the sample.
TEST_P(DecoderFilter, DecodesIntoTheSinkLikeFfmpeg) {
    const Frames frames = FramesOf(GetParam().carriage);
    ASSERT_GT(frames.size(), 300u);
    ComPtr<IBaseFilter> sink;
    ComPtr<ICallbackSink> callbackSink;
    ASSERT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, sink.PutVoid()),
              S_OK);
    ASSERT_EQ(callbackSink.QueryFrom(sink.Get(), IID_ICallbackSink), S_OK);
    DecoderGraph g(GetParam().type(), frames, sink.Get());
    ASSERT_EQ(g.created, S_OK) << "Pcmdock.ax's AAC decoder is not registered";
    ASSERT_TRUE(g.Built()) << std::hex << g.connectSource << " " << g.connectRenderer;

    SinkFormat format = {};
    ASSERT_EQ(callbackSink->GetFormat(&format), S_OK);
    EXPECT_EQ(format.sampleRate, static_cast<int>(GetParam().connectedRate));
    EXPECT_EQ(format.channels, Channels);
    EXPECT_EQ(format.bitsPerSample, 16);

    SampleRecorder recorder;
    ASSERT_EQ(callbackSink->SetCallback(&recorder), S_OK);
    ASSERT_TRUE(g.Play(sink.Get()));
    ASSERT_EQ(callbackSink->SetCallback(nullptr), S_OK);
    ASSERT_EQ(callbackSink->GetFormat(&format), S_OK);
    EXPECT_EQ(format.sampleRate, static_cast<int>(Rate));

    const std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath("a44_128.raw"));
    ASSERT_FALSE(ref.empty());
    const std::vector<int16_t> got = recorder.Pcm16();
    EXPECT_EQ(got.size(), ref.size());
    const test::PcmMatch m = test::ComparePcm(got, ref, Channels, 4096);
    ASSERT_TRUE(m.aligned);
    EXPECT_EQ(m.offset, 0);
    EXPECT_EQ(m.framesCompared, ref.size() / Channels);
    EXPECT_LE(m.maxDiff, 2);
}

INSTANTIATE_TEST_SUITE_P(Types, DecoderFilter, ::testing::ValuesIn(TypeCases),
                         [](const ::testing::TestParamInfo<TypeCase>& info) {
                             return std::string(info.param.name);
                         });

std::vector<int16_t> Pcm(const std::vector<RecordedSample>& samples, size_t from, size_t to) {
    std::vector<int16_t> pcm;
    for (size_t i = from; i < to; ++i) {
        const size_t first = pcm.size();
        pcm.resize(first + samples[i].bytes.size() / 2);
        std::memcpy(pcm.data() + first, samples[i].bytes.data(), samples[i].bytes.size() / 2 * 2);
    }
    return pcm;
}

// A flush before frame 150: what follows decodes as ffmpeg decodes it, from that frame's time
// on, to the last frame; the output's stamps follow one another before and after.
TEST(DecoderFilterStream, FlushMidStreamThenDrainLoseNothingAfterIt) {
    const Frames adts = AdtsFrames();
    ASSERT_GT(adts.size(), 300u);
    const int flushBefore = 150;
    ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
    ComPtr<IBaseFilter> rendererFilter;
    rendererFilter = ComPtr<IBaseFilter>::Share(static_cast<IBaseFilter*>(renderer.Get()));
    DecoderGraph g(TypeCases[0].type(), adts, rendererFilter.Get(), flushBefore);
    ASSERT_EQ(g.created, S_OK) << "Pcmdock.ax's AAC decoder is not registered";
    ASSERT_TRUE(g.Built()) << std::hex << g.connectSource << " " << g.connectRenderer;
    ASSERT_TRUE(g.Play(rendererFilter.Get()));

    const std::vector<RecordedSample> samples = renderer->Samples();
    ASSERT_FALSE(samples.empty());
    const REFERENCE_TIME flushTime = flushBefore * FrameDuration;
    size_t after = samples.size();
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i].timeResult, S_OK) << "sample " << i;
        if (i > 0 && i != after) {
            EXPECT_NEAR(samples[i].start, samples[i - 1].end, 1) << "sample " << i;
        }
        if (after == samples.size() && samples[i].start >= flushTime - 10000)
            after = i;
    }
    EXPECT_EQ(samples.front().start, 0);
    ASSERT_LT(after, samples.size());
    EXPECT_NEAR(samples[after].start, flushTime, 10000); // within 1 ms

    // After the flush: every frame from the flush's to the last, and the decode of all but the
    // first of them (decoded without its predecessor's overlap) as ffmpeg's.
    const std::vector<int16_t> ref = test::ReadPcm16(test::FixturePath("a44_128.raw"));
    const std::vector<int16_t> got = Pcm(samples, after, samples.size());
    const size_t skip = FrameLength * Channels;
    const size_t refFrom = flushBefore * skip;
    ASSERT_GT(ref.size(), refFrom + skip);
    EXPECT_EQ(got.size(), ref.size() - refFrom);
    ASSERT_GT(got.size(), skip);
    const std::vector<int16_t> gotTail(got.begin() + skip, got.end());
    const std::vector<int16_t> refTail(ref.begin() + refFrom + skip, ref.end());
    const test::PcmMatch m = test::ComparePcm(gotTail, refTail, Channels, 4096);
    ASSERT_TRUE(m.aligned);
    EXPECT_EQ(m.offset, 0);
    EXPECT_LE(m.maxDiff, 2);
    EXPECT_EQ(renderer->EndOfStreamCount(), 1);
}

DWORD WINAPI ReleaseSoon(LPVOID held) {
    Sleep(200);
    static_cast<SampleRecorder*>(held)->Release();
    return 0;
}

// The graph stopped while the decoder's delivery waits in the sink's callback: Stop returns
// once the callback does, and the graph runs again to the end of the stream.
TEST(DecoderFilterStream, StopsWhileADeliveryWaitsAndRunsAgain) {
    ComPtr<IBaseFilter> sink;
    ComPtr<ICallbackSink> callbackSink;
    ASSERT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, sink.PutVoid()),
              S_OK);
    ASSERT_EQ(callbackSink.QueryFrom(sink.Get(), IID_ICallbackSink), S_OK);
    DecoderGraph g(AdtsType(), AdtsFrames(), sink.Get());
    ASSERT_TRUE(g.Built()) << std::hex << g.connectSource << " " << g.connectRenderer;
    SampleRecorder recorder;
    recorder.HoldCall(5);
    ASSERT_EQ(callbackSink->SetCallback(&recorder), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(recorder.WaitHeld(10000));

    // Let the held call go only once Stop has begun to wait for it.
    HANDLE releaser = CreateThread(nullptr, 0, ReleaseSoon, &recorder, 0, nullptr);
    ASSERT_TRUE(releaser);
    EXPECT_TRUE(SUCCEEDED(g.control->Stop()));
    WaitForSingleObject(releaser, 10000);
    CloseHandle(releaser);
    const int callsAtStop = recorder.Calls();

    ASSERT_TRUE(g.Play(sink.Get()));
    ASSERT_EQ(callbackSink->SetCallback(nullptr), S_OK);
    EXPECT_GT(recorder.Calls(), callsAtStop + 100);
}

} // namespace
