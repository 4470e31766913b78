// The source in a real platform graph: decoded through the platform's decoders (the one the
// plug-in chooses for each layer, and the ACM wrapper) against the reference decode, and straight
// into a recording renderer for the sample and command rules.
#include "Datagrams.h"
#include "Graph.h"
#include "IFormatChanges.h"
#include "StandInDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <uuids.h>

#include <thread>

namespace {

using namespace netspout_test;

// A detected filter connected in a graph, ready to run.
class Streaming : public ::testing::Test {
protected:
    void SetUp() override {
        port = NextPort();
        ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    }
    void Detect(const Bytes& first) {
        ASSERT_TRUE(sender.Send("127.0.0.1", port, first));
        ASSERT_TRUE(WaitDetected(filter.Get()));
    }
    // Datagrams of the largest packet: 93 of them fill the queue of a 128 kbit/s stream and
    // 47 reach its refill mark.
    void SendTagged(int count, uint8_t tag, size_t size = 1024) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(sender.Send("127.0.0.1", port, Filler(size, tag + i)));
    }
    bool WaitSamples(int count, int ms = 3000) {
        return test::WaitFor([&] { return renderer->SampleCount() >= count; }, ms);
    }
    bool WaitBuffered(int count, int ms = 3000) {
        return test::WaitFor([&] { return filter->GetBufferedCount() >= count; }, ms);
    }

    int port = 0;
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
    test::UdpSender sender;
};

struct DecodeCase {
    const char* name;
    const char* fixture;
    int bytesPerSecond;
    // Null: the decoder the shared chain chooses, which must be of class expected.
    const CLSID* decoder;
    const CLSID* expected;
    std::uint64_t queueLimitBytes; // six seconds of the stream; 0: not looked at
};

const DecodeCase DecodeCases[] = {
    {"LayerThreeAcmWrapper", "s44_128.mp3", 16000, &CLSID_ACMWrapper, &CLSID_ACMWrapper, 96000},
    {"LayerThreeChosen", "s44_128.mp3", 16000, nullptr, &CLSID_ACMWrapper, 0},
    {"LayerTwoChosen", "l2_192.mp2", 24000, nullptr, &CLSID_CMpegAudioCodec, 0},
    {"LayerTwoAcmWrapper", "l2_192.mp2", 24000, &CLSID_ACMWrapper, &CLSID_ACMWrapper, 0},
    {"Mpeg25Chosen", "s11_32.mp3", 4000, nullptr, &CLSID_ACMWrapper, 0},
};

class Decoding : public Streaming, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(Decoding, DecodedStreamMatchesTheReference) {
    const DecodeCase& c = GetParam();
    std::string reference = test::FixturePath(c.fixture);
    reference.replace(reference.size() - 3, 3, "raw");
    const Bytes stream = test::ReadFileBytes(test::FixturePath(c.fixture));
    const std::vector<int16_t> expected = test::ReadPcm16(reference);
    ASSERT_GT(stream.size(), 30000u);
    ASSERT_GT(expected.size(), 11025u * 2 * 7);
    const auto datagrams = test::Split(stream);

    // A multicast group this time, as the player plays it.
    const char* group = "234.22.5.1";
    ASSERT_EQ(filter->SetServer(group, port), S_OK);
    ASSERT_TRUE(sender.Send(group, port, datagrams[0]));
    ASSERT_TRUE(WaitDetected(filter.Get()));

    Graph graph(filter.Get(), renderer.Get());
    ASSERT_TRUE(graph.IsReady());
    ASSERT_EQ(c.decoder ? graph.ConnectThroughDecoder(*c.decoder)
                        : graph.ConnectThroughChosenDecoder(),
              S_OK);
    EXPECT_EQ(graph.DecoderClass(), *c.expected);
    if (c.queueLimitBytes)
        EXPECT_EQ(filter->QueueStatus().limitBytes, c.queueLimitBytes);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));

    // The stream, then the stream again so that the refill wait lets the first one out whole.
    std::vector<Bytes> rest(datagrams.begin() + 1, datagrams.end());
    rest.insert(rest.end(), datagrams.begin(), datagrams.end());
    test::SendPaced(sender, group, port, rest, c.bytesPerSecond, 4.0);
    const size_t wanted = expected.size() * 2;
    EXPECT_TRUE(test::WaitFor([&] { return renderer->Bytes().size() >= wanted; }, 10000));
    EXPECT_EQ(filter->GetDroppedCount(), 0);
    graph.control->Stop();

    const std::vector<uint8_t> bytes = renderer->Bytes();
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    ASSERT_GE(pcm.size(), expected.size());
    pcm.resize(expected.size());
    const test::PcmMatch match = test::ComparePcm(pcm, expected, 2);
    ASSERT_TRUE(match.aligned);
    EXPECT_LE(match.maxDiff, 2);
    EXPECT_GE(match.framesCompared + 2304, expected.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Streaming, Decoding, ::testing::ValuesIn(DecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             return std::string(info.param.name);
                         });

// Run only as netspout_nogstreamer_test, with Wine's GStreamer-based decoders switched off: the
// MPEG Audio Decoder cannot be made, and the chain decodes Layer II with the ACM wrapper.
TEST(WithoutGstreamer, TheMpegAudioDecoderCannotBeMade) {
    ComPtr<IBaseFilter> decoder;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_CMpegAudioCodec, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IBaseFilter, decoder.PutVoid())))
        << "is winegstreamer still on?";
}

const DecodeCase FallbackCase = {
    "LayerTwoAcmWrapperStandsIn", "l2_192.mp2", 24000, nullptr, &CLSID_ACMWrapper, 0};

INSTANTIATE_TEST_SUITE_P(WithoutGstreamer, Decoding, ::testing::Values(FallbackCase),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             return std::string(info.param.name);
                         });

// What the pin offers once a real datagram was detected: Layer III only as MP3 with its
// MPEGLAYER3WAVEFORMAT, Layer II only as the payload subtype with its MPEG1WAVEFORMAT.
TEST_F(Streaming, OffersTheStreamsTypesInOrder) {
    const GUID payload = StreamSubtype;
    const struct {
        const char* fixture;
        std::vector<GUID> subtypes;
        WORD tag;
        ULONG blockSize;
    } cases[] = {
        {"s44_128.mp3", {Mp3Subtype}, 0x55, 30},
        {"l2_192.mp2", {payload}, 0x50, 40},
        {"s11_32.mp3", {Mp3Subtype}, 0x55, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ComPtr<FilterProbe> source = FilterProbe::Create();
        const int own = NextPort();
        ASSERT_EQ(source->SetServer("127.0.0.1", own), S_OK);
        const auto datagrams = test::Split(test::ReadFileBytes(test::FixturePath(c.fixture)));
        ASSERT_TRUE(sender.Send("127.0.0.1", own, datagrams[0]));
        ASSERT_TRUE(WaitDetected(source.Get()));

        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(source->Pin()->EnumMediaTypes(types.Put()), S_OK);
        std::vector<GUID> subtypes;
        for (;;) {
            AM_MEDIA_TYPE* type = nullptr;
            if (types->Next(1, &type, nullptr) != S_OK)
                break;
            subtypes.push_back(type->subtype);
            EXPECT_EQ(type->majortype, MEDIATYPE_Audio);
            EXPECT_EQ(type->formattype, FORMAT_WaveFormatEx);
            EXPECT_EQ(type->cbFormat, c.blockSize);
            if (type->pbFormat && type->cbFormat >= sizeof(WAVEFORMATEX))
                EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat)->wFormatTag, c.tag);
            DeleteMediaType(type);
        }
        EXPECT_EQ(subtypes, c.subtypes);
    }
}

// A stream that the decoders do not take fails the chain with its own answer, after the
// decoders were made, and leaves no decoder in the graph. Wine's GStreamer-based MPEG Layer-3
// Decoder and its MP3 decoder DMO take any Layer III type at the input (the DMO then has no
// output type for it), so they are left out here.
TEST_F(Streaming, ADecoderThatRefusesTheStreamFailsTheChainDistinctly) {
    MpegAudioFormat odd;
    ASSERT_TRUE(ParseFrameHeader(Layer3Header.data(), &odd));
    // No codec has a 7 kHz Layer III.
    odd.layer3.wfx.nSamplesPerSec = 7000;
    ASSERT_TRUE(filter->Pin()->AdoptStreamType(odd));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_TRUE(graph.IsReady());
    DecodersPresent acmOnly(Decoders{{Platform, Platform, Platform, Missing, Missing}});
    EXPECT_EQ(graph.ConnectThroughChosenDecoder(&acmOnly), DecoderChain::E_STREAM_NOT_DECODABLE);
    EXPECT_EQ(graph.DecoderClass(), GUID_NULL);
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(graph.builder->EnumFilters(filters.Put()), S_OK);
    int count = 0;
    for (ComPtr<IBaseFilter> f; filters->Next(1, f.Put(), nullptr) == S_OK;)
        ++count;
    EXPECT_EQ(count, 2) << "the source and the renderer only";
}

// ffmpeg's transport stream of a Layer III file, as senders cut it, through the real filter, the
// platform's decoder and a renderer: the decode is the reference's, from the stream's start.
struct TransportCase {
    const char* name;
    std::vector<Bytes> (*datagrams)(const Bytes& ts);
};

std::vector<Bytes> InRtp(const Bytes& ts) {
    std::vector<Bytes> out;
    uint16_t sequence = 65500; // the counter wraps inside the stream
    for (const Bytes& piece : Cut(ts, 1316))
        out.push_back(RtpOf(33, sequence++, 0, piece));
    return out;
}

class TransportStreams : public ::testing::TestWithParam<TransportCase> {};

TEST_P(TransportStreams, DecodeAsTheAudioTheyCarry) {
    const Bytes ts = test::ReadFileBytes(test::FixturePath("ts/mp3.ts"));
    const std::vector<int16_t> reference = test::ReadPcm16(test::FixturePath("ts/tune.raw"));
    ASSERT_GT(ts.size(), 60000u);
    ASSERT_GT(reference.size(), 44100u * 2 * 3);
    // The stream twice over, so that the refill wait lets the first one out whole.
    const std::vector<Bytes> datagrams = GetParam().datagrams(Join({ts, ts}));
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
    test::UdpSender sender;
    const int port = NextPort();
    const char* group = "234.22.5.3";
    ASSERT_EQ(filter->SetServer(group, port), S_OK);
    // The program's tables come first: the stream is found within its first datagrams.
    const std::vector<Bytes> first(datagrams.begin(), datagrams.begin() + 12);
    test::SendPaced(sender, group, port, first, 20000, 4.0);
    ASSERT_TRUE(WaitDetected(filter.Get()));

    Graph graph(filter.Get(), renderer.Get());
    ASSERT_TRUE(graph.IsReady());
    ASSERT_EQ(graph.ConnectThroughDecoder(), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // The rest, at four times its pace.
    std::vector<Bytes> rest(datagrams.begin() + 12, datagrams.end());
    test::SendPaced(sender, group, port, rest, 20000, 4.0);
    const size_t wanted = reference.size() * 2;
    EXPECT_TRUE(test::WaitFor([&] { return renderer->Bytes().size() >= wanted; }, 10000));
    graph.control->Stop();

    const std::vector<uint8_t> bytes = renderer->Bytes();
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (pcm.size() > reference.size())
        pcm.resize(reference.size());
    const test::PcmMatch match = test::ComparePcm(pcm, reference, 2);
    ASSERT_TRUE(match.aligned);
    EXPECT_LE(match.maxDiff, 2);
    EXPECT_LE(match.offset, 44100 / 2) << "from at most half a second in";
    EXPECT_GE(match.framesCompared + 2304, reference.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Netspout, TransportStreams,
    ::testing::Values(
        TransportCase{"In1316ByteDatagrams", [](const Bytes& ts) { return Cut(ts, 1316); }},
        TransportCase{"CutAcrossPackets", [](const Bytes& ts) { return Cut(ts, 1472); }},
        TransportCase{"InRtp", InRtp}),
    [](const ::testing::TestParamInfo<TransportCase>& info) {
        return std::string(info.param.name);
    });

// Each datagram goes as one sample, stamped: the samples follow one another in time, each as
// long as its bytes last at the stream's rate, the first ahead of the stream time it goes at.
TEST_F(Streaming, EverySampleIsOneDatagramStampedInOrder) {
    const Bytes first = FrameAt(0, Confirmed(0), 1);
    Detect(first);
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(WaitSamples(1));

    std::vector<Bytes> sent = {first};
    for (int i = 0; i < 80; ++i) {
        sent.push_back(Filler(1 + (i * 97) % 1024, static_cast<uint8_t>(i)));
        ASSERT_TRUE(sender.Send("127.0.0.1", port, sent.back()));
        if (i % 10 == 9)
            Sleep(1);
    }
    // What is left below the refill mark goes out once more datagrams follow.
    for (int round = 0; round < 20 && renderer->SampleCount() < static_cast<int>(sent.size());
         ++round) {
        SendTagged(10, 0xA0);
        Sleep(20);
    }
    const std::vector<RecordedSample> samples = renderer->Samples();
    ASSERT_GE(samples.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(samples[i].bytes, sent[i]) << i;
        EXPECT_EQ(samples[i].timeResult, S_OK) << i;
        EXPECT_GT(samples[i].end, samples[i].start) << i;
        if (i > 0)
            EXPECT_GE(samples[i].start, samples[i - 1].end) << i;
    }
    EXPECT_GE(samples[0].start, PlayoutStamps::leadUnits) << "the first stamp is not ahead";
    EXPECT_EQ(samples[0].bytes.size(), Confirmed(0));
    EXPECT_EQ(renderer->EndOfStreamCount(), 0);
}

// 1 ms packets of an AES67-shaped stream, L24 stereo at 48 kHz (48 frames, 288 bytes, 1000
// datagrams a second) under a dynamic type named by its format: the queue measures them in the
// stream's samples, holds them until the latency is gathered, then delivers every sample sent,
// each packet a media sample of 1 ms, stamped after the one before (the recording renderer
// takes them at once, so the queue runs dry and refills: a new delivery may start later).
TEST_F(Streaming, OneMillisecondL24PacketsQueueInSamples) {
    ASSERT_EQ(filter->SetPcmFormat("L24/48000/2"), S_OK);
    ReceptionOptions options = {};
    ASSERT_EQ(filter->GetReceptionOptions(&options), S_OK);
    options.latencyMs = 500;
    ASSERT_EQ(filter->SetReceptionOptions(&options), S_OK);
    constexpr int packets = 1500;
    constexpr int frameBytes = 6;
    std::vector<Bytes> sent;
    for (int i = 0; i < packets; ++i) {
        Bytes samples(48 * frameBytes);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = static_cast<uint8_t>(k * 31 + i * 7 + (k >> 8));
        sent.push_back(
            RtpOf(97, static_cast<uint16_t>(i), static_cast<uint32_t>(i) * 48u, samples));
    }
    // The judge names the stream at its third packet, which is the first played.
    const int first = 2;
    for (int i = 0; i <= first; ++i)
        ASSERT_TRUE(sender.Send("127.0.0.1", port, sent[static_cast<size_t>(i)]));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    AM_MEDIA_TYPE connected = {};
    ComPtr<IPin> out(FirstPin(filter.Get(), PINDIR_OUTPUT));
    ASSERT_EQ(out->ConnectionMediaType(&connected), S_OK);
    ASSERT_GE(connected.cbFormat, sizeof(WAVEFORMATEX));
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, connected.pbFormat, sizeof wfx);
    FreeMediaType(*static_cast<CMediaType*>(&connected));
    EXPECT_EQ(wfx.nSamplesPerSec, 48000u);
    EXPECT_EQ(wfx.nChannels, 2);
    EXPECT_EQ(wfx.wBitsPerSample, 24);
    EXPECT_EQ(wfx.nBlockAlign, frameBytes);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 288000u);
    // Half a second of the stream's samples, not of its datagrams.
    PlayoutStatus queued = filter->QueueStatus();
    EXPECT_EQ(queued.markMs, 500u);
    EXPECT_EQ(queued.markBytes, 144000u);

    // A second of packets, at their pace: the queue's level is the stream time they hold.
    auto sendPaced = [&](int from, int to) {
        const DWORD start = GetTickCount();
        for (int i = from; i < to; ++i) {
            while (GetTickCount() - start < static_cast<DWORD>(i - from))
                Sleep(1);
            ASSERT_TRUE(sender.Send("127.0.0.1", port, sent[static_cast<size_t>(i)]));
        }
    };
    // Stopped, the queue takes nothing; paused and running it gathers until the mark.
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    sendPaced(first + 1, first + 1 + 400);
    ASSERT_TRUE(test::WaitFor([&] { return filter->QueueStatus().buffered >= 400; }, 3000));
    queued = filter->QueueStatus();
    // The run delivers what was queued at its start (the detecting packet); what came after
    // waits for the latency.
    EXPECT_LE(renderer->SampleCount(), 1) << "delivered before the latency was gathered";
    EXPECT_GE(queued.levelMs, 395u);
    EXPECT_LE(queued.levelMs, 402u);
    sendPaced(first + 401, packets);
    const size_t wanted = static_cast<size_t>(packets - first) * 48 * frameBytes;
    EXPECT_TRUE(test::WaitFor([&] { return renderer->Bytes().size() >= wanted; }, 10000));
    EXPECT_EQ(filter->GetDroppedCount(), 0);
    EXPECT_EQ(filter->QueueStatus().underruns, 0);
    graph.control->Stop();

    Bytes expected;
    for (int i = first; i < packets; ++i)
        for (size_t k = 12; k < sent[static_cast<size_t>(i)].size(); k += 3)
            for (int b = 2; b >= 0; --b)
                expected.push_back(sent[static_cast<size_t>(i)][k + static_cast<size_t>(b)]);
    EXPECT_EQ(renderer->Bytes() == expected, true) << "not every sample sent, in order";
    const std::vector<RecordedSample> samples = renderer->Samples();
    ASSERT_EQ(samples.size(), static_cast<size_t>(packets - first));
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i].bytes.size(), 288u) << i;
        ASSERT_EQ(samples[i].timeResult, S_OK) << i;
        // 1 ms in 100 ns units.
        EXPECT_EQ(samples[i].end - samples[i].start, 10000) << i;
        if (i > 0)
            EXPECT_GE(samples[i].start, samples[i - 1].end) << i;
    }
}

// A PCM datagram longer than a packet goes in packets of whole sample frames: ffmpeg's L24
// packets of 1440 bytes as two media samples of 170 and 70 frames, none with a part of one.
TEST_F(Streaming, LongPcmDatagramsGoInWholeFrames) {
    ASSERT_EQ(filter->SetPcmFormat("L24/48000/2"), S_OK);
    std::vector<Bytes> sent;
    for (int i = 0; i < 40; ++i) {
        Bytes samples(1440);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = static_cast<uint8_t>(k * 13 + i);
        sent.push_back(
            RtpOf(97, static_cast<uint16_t>(i), static_cast<uint32_t>(i) * 240u, samples));
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sender.Send("127.0.0.1", port, sent[static_cast<size_t>(i)]));
    ASSERT_TRUE(WaitDetected(filter.Get()));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    for (size_t i = 3; i < sent.size(); ++i) {
        ASSERT_TRUE(sender.Send("127.0.0.1", port, sent[i]));
        Sleep(5);
    }
    // From the third packet on, each in two samples; the end of the stream lets the last out.
    const int wanted = 2 * static_cast<int>(sent.size() - 2);
    EXPECT_TRUE(WaitSamples(wanted, 10000));
    graph.control->Stop();
    const std::vector<RecordedSample> samples = renderer->Samples();
    ASSERT_EQ(samples.size(), static_cast<size_t>(wanted));
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].bytes.size(), i % 2 == 0 ? 1020u : 420u) << i;
}

// A live source: while paused it cannot cue the renderers, and says so, also through the
// graph; running and stopped it answers plainly.
TEST_F(Streaming, PausedTheSourceAnswersThatItCannotCue) {
    Detect(FrameAt(0, Confirmed(0), 1));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    EXPECT_EQ(filter->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    OAFilterState graphState = State_Stopped;
    EXPECT_EQ(graph.control->GetState(0, &graphState), VFW_S_CANT_CUE);
    EXPECT_EQ(graphState, State_Paused);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    ASSERT_TRUE(SUCCEEDED(graph.control->Stop()));
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(filter->GetState(0, nullptr), E_POINTER);
}

TEST_F(Streaming, FreeFormatStreamDeliversEachPacketAndNoOther) {
    const Bytes freeFormat = {0xFF, 0xFB, 0x00, 0x00};
    // The next two headers, of the same free format at the same distance, confirm the first.
    Detect(
        Join({freeFormat, Filler(100, 1), freeFormat, Filler(100, 1), freeFormat, Filler(20, 1)}));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    // No nominal rate, and no frames that would show one: the unknown rate's limit and mark.
    EXPECT_EQ(filter->QueueStatus().limitBytes, 64u * 1024);
    EXPECT_EQ(filter->QueueStatus().markBytes, 32u * 1024);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(WaitSamples(1));
    for (int i = 0; i < 5; ++i)
        SendTagged(1, static_cast<uint8_t>(10 * i));
    // Below the mark, they play as the stream's tail once a second has passed without one.
    ASSERT_TRUE(WaitSamples(6));
    Sleep(100);
    EXPECT_EQ(renderer->SampleCount(), 6);
    EXPECT_EQ(renderer->Samples().back().bytes, Filler(1024, 40));
}

TEST_F(Streaming, StopDuringTheRefillWaitReturnsAndEndsTheStream) {
    Detect(FrameAt(0, 500, 1));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(WaitSamples(1));
    // Give the streaming thread time to find the queue empty and start its refill wait; only
    // then do packets stay queued (a take from a non-empty queue returns at once).
    Sleep(200);
    SendTagged(5, 1); // below the refill mark of 47
    ASSERT_TRUE(WaitBuffered(5));
    ASSERT_EQ(renderer->SampleCount(), 1) << "the thread was not waiting for the refill";

    const DWORD start = GetTickCount();
    EXPECT_EQ(graph.control->Stop(), S_OK);
    EXPECT_LT(GetTickCount() - start, 500u);
    EXPECT_EQ(renderer->EndOfStreamCount(), 1);
    EXPECT_EQ(renderer->SampleCount(), 1);
    EXPECT_EQ(filter->GetBufferedCount(), 0);
    EXPECT_TRUE(filter->QueueStatus().stopped);
}

TEST_F(Streaming, RunReturnsWhileNoDatagramsArrive) {
    Detect(FrameAt(0, 500, 1));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    ASSERT_TRUE(WaitSamples(1)); // now waiting for the refill

    std::atomic<bool> returned{false};
    std::thread run([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        graph.control->Run();
        CoUninitialize();
        returned = true;
    });
    const bool inTime = test::WaitFor([&] { return returned.load(); }, 3000);
    if (!inTime)
        SendTagged(60, 1); // let a blocked Run out before failing
    run.join();
    EXPECT_TRUE(inTime);

    // Delivery still waits for the refill.
    SendTagged(40, 1);
    ASSERT_TRUE(WaitBuffered(40));
    EXPECT_EQ(renderer->SampleCount(), 1);
    SendTagged(6, 100);
    ASSERT_TRUE(WaitBuffered(46));
    EXPECT_EQ(renderer->SampleCount(), 1);
    SendTagged(1, 106);
    EXPECT_TRUE(WaitSamples(48));
}

TEST_F(Streaming, RefusedSampleHaltsUntilTheNextRun) {
    renderer->receiveAnswer = S_FALSE;
    Detect(FrameAt(0, 500, 1));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    // Paused: the first packet goes out at once and is refused.
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    ASSERT_TRUE(WaitSamples(1));

    SendTagged(60, 1); // more than the refill mark: a running loop would take them
    ASSERT_TRUE(WaitBuffered(60));
    Sleep(50);
    EXPECT_EQ(renderer->SampleCount(), 1);
    EXPECT_EQ(filter->GetBufferedCount(), 60);
    EXPECT_EQ(renderer->EndOfStreamCount(), 0);

    renderer->receiveAnswer = S_OK;
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(WaitSamples(61));
    EXPECT_EQ(renderer->Samples().back().bytes, Filler(1024, 60));
}

TEST_F(Streaming, SetServerWhileConnectedKeepsTheOpenReception) {
    Detect(FrameAt(0, 500, 1));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    const int other = NextPort();
    EXPECT_EQ(filter->SetServer("127.0.0.2", other), S_FALSE);
    char address[260] = {};
    int storedPort = 0;
    ASSERT_EQ(filter->GetServer(address, &storedPort), S_OK);
    EXPECT_STREQ(address, "127.0.0.2");
    EXPECT_EQ(storedPort, other);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(WaitSamples(1));
    SendTagged(3, 1); // to the old port, from the old server
    // Delivered or still queued: either way the old reception took all three.
    EXPECT_TRUE(test::WaitFor(
        [&] { return renderer->SampleCount() - 1 + filter->GetBufferedCount() >= 3; }, 3000));
}

TEST_F(Streaming, DroppedCountRestartsAtPauseAndRun) {
    Detect(FrameAt(0, 500, 1));
    // Unconnected: Pause and Run only start the queue, whose limit the detected type set
    // (93 packets at 128 kbit/s).
    ASSERT_EQ(filter->QueueStatus().limitBytes, 96000u);
    ASSERT_EQ(filter->Run(0), S_OK);
    SendTagged(110, 1);
    ASSERT_TRUE(test::WaitFor([&] { return filter->GetDroppedCount() >= 17; }, 3000));
    ASSERT_EQ(filter->Pause(), S_OK);
    EXPECT_EQ(filter->GetDroppedCount(), 0);
    SendTagged(5, 1);
    ASSERT_TRUE(test::WaitFor([&] { return filter->GetDroppedCount() >= 5; }, 3000));
    ASSERT_EQ(filter->Run(0), S_OK);
    EXPECT_EQ(filter->GetDroppedCount(), 0);
    EXPECT_EQ(filter->GetBufferedCount(), 94); // the detecting datagram of 500 bytes and 93 more
    EXPECT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(filter->GetBufferedCount(), 0);
}

// Layers I and II go in packets of whole frames; when the stream's rate changes, the first
// packet of the new rate carries the change to the streaming thread, which counts it as it
// delivers that packet.
// MPEG-1 Layer II frames at 192 kbit/s: 576 bytes a frame at 48 kHz (rate byte 0xA4), 864 at
// 32 kHz (0xA8).
std::vector<Bytes> LayerTwoFrames(uint8_t rateByte, size_t length, int count, uint8_t tag) {
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(Join({Bytes{0xFF, 0xFD, rateByte, 0x44},
                               Filler(length - 4, static_cast<uint8_t>(tag + i))}));
    return frames;
}

// A Layer II stream's frames through a short latency, until a sample of the 32 kHz part comes.
class LayerTwoRates : public Streaming {
protected:
    void SetShortLatency() {
        ReceptionOptions options = {};
        ASSERT_EQ(filter->GetReceptionOptions(&options), S_OK);
        options.latencyMs = 200;
        ASSERT_EQ(filter->SetReceptionOptions(&options), S_OK);
    }
    bool WaitForA32kHzSample() {
        return test::WaitFor(
            [&] {
                const std::vector<RecordedSample> samples = renderer->Samples();
                return !samples.empty() && samples.back().bytes.size() > 4 &&
                       samples.back().bytes[2] == 0xA8;
            },
            5000);
    }
};

TEST_F(LayerTwoRates, ALayerTwoRateChangeRidesItsFirstWholeFrame) {
    const std::vector<Bytes> at48 = LayerTwoFrames(0xA4, 576, 12, 0x10);
    const std::vector<Bytes> at32 = LayerTwoFrames(0xA8, 864, 12, 0x60);
    SetShortLatency();
    Detect(Join({at48[0], at48[1], at48[2]}));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    ComPtr<IFormatChanges> changes;
    ASSERT_EQ(filter->Pin()->QueryInterface(IID_IFormatChanges, changes.PutVoid()), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // Each datagram cuts its frames in two: the packets are whole frames all the same.
    Bytes rest;
    for (size_t i = 3; i < at48.size(); ++i)
        rest = Join({rest, at48[i]});
    for (const Bytes& frame : at32)
        rest = Join({rest, frame});
    for (size_t at = 0; at < rest.size(); at += 700) {
        const size_t n = std::min<size_t>(700, rest.size() - at);
        ASSERT_TRUE(
            sender.Send("127.0.0.1", port, Bytes(rest.begin() + at, rest.begin() + at + n)));
        Sleep(2);
    }
    ASSERT_TRUE(WaitForA32kHzSample());
    LONG count = 0;
    ASSERT_EQ(changes->GetFormatChanges(&count), S_OK);
    EXPECT_EQ(count, 1);
    const std::vector<RecordedSample> samples = renderer->Samples();
    bool seen32 = false;
    for (const RecordedSample& sample : samples) {
        ASSERT_GE(sample.bytes.size(), 4u);
        const bool is32 = sample.bytes[2] == 0xA8;
        EXPECT_EQ(sample.bytes.size() % (is32 ? 864 : 576), 0u);
        // Old frames never follow the first of the new rate.
        EXPECT_TRUE(is32 || !seen32);
        seen32 = seen32 || is32;
    }
    EXPECT_TRUE(seen32);
}

// The first packet of a new rate may be freed before the streaming thread takes it: by a Stop,
// or by a full queue in which the packets just before an arriving one give way. The packets of
// the new rate that do play still tell the change, once.
enum class FirstPacketLoss { Stopped, GaveWay };

class FormatChangeLoss : public LayerTwoRates,
                         public ::testing::WithParamInterface<FirstPacketLoss> {};

TEST_P(FormatChangeLoss, TheNextPacketOfTheNewRateTellsTheChange) {
    const std::vector<Bytes> at48 = LayerTwoFrames(0xA4, 576, 3, 0x10);
    SetShortLatency();
    renderer->receiveAnswer = S_FALSE;
    Detect(Join({at48[0], at48[1], at48[2]}));
    Graph graph(filter.Get(), renderer.Get());
    ASSERT_EQ(graph.ConnectDirect(), S_OK);
    ComPtr<IFormatChanges> changes;
    ASSERT_EQ(filter->Pin()->QueryInterface(IID_IFormatChanges, changes.PutVoid()), S_OK);
    // Paused, the first packet goes out and is refused: the loop halts and the rest stays
    // queued until the next Run.
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    ASSERT_TRUE(WaitSamples(1));
    const int limitPackets = static_cast<int>(filter->QueueStatus().limitBytes / 576);
    ASSERT_GT(limitPackets, 2);
    const bool gaveWay = GetParam() == FirstPacketLoss::GaveWay;
    // A full queue of the old rate when the new one begins, so that the new rate's first
    // packet gives way to its second.
    const std::vector<Bytes> old = LayerTwoFrames(0xA4, 576, gaveWay ? limitPackets + 2 : 4, 0x20);
    const std::vector<Bytes> at32 = LayerTwoFrames(0xA8, 864, 3, 0x60);
    for (const Bytes& frame : old)
        ASSERT_TRUE(sender.Send("127.0.0.1", port, frame));
    if (gaveWay)
        ASSERT_TRUE(test::WaitFor([&] { return filter->GetDroppedCount() >= 1; }, 3000));
    else
        ASSERT_TRUE(WaitBuffered(int(old.size())));
    const int before = filter->GetDroppedCount();
    for (const Bytes& frame : at32) {
        ASSERT_TRUE(sender.Send("127.0.0.1", port, frame));
        Sleep(20);
    }
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const int dropped = filter->GetDroppedCount() - before;
            return gaveWay ? dropped >= 3 : filter->GetBufferedCount() == int(old.size()) + 3;
        },
        3000));
    if (!gaveWay)
        ASSERT_EQ(graph.control->Stop(), S_OK);
    renderer->receiveAnswer = S_OK;
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    if (!gaveWay)
        for (const Bytes& frame : LayerTwoFrames(0xA8, 864, 20, 0x70))
            ASSERT_TRUE(sender.Send("127.0.0.1", port, frame));
    ASSERT_TRUE(WaitForA32kHzSample());
    LONG count = 0;
    ASSERT_EQ(changes->GetFormatChanges(&count), S_OK);
    EXPECT_EQ(count, 1);
}

INSTANTIATE_TEST_SUITE_P(FirstPacket, FormatChangeLoss,
                         ::testing::Values(FirstPacketLoss::Stopped, FirstPacketLoss::GaveWay),
                         [](const ::testing::TestParamInfo<FirstPacketLoss>& info) {
                             return info.param == FirstPacketLoss::Stopped ? "FreedByAStop"
                                                                           : "GaveWayInAFullQueue";
                         });

} // namespace
