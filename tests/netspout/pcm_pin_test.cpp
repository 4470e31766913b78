// A 24-bit PCM stream out of the real pin into a recording renderer, through the pin's calls
// the receive worker makes: connected with its first type, the samples go as they came, in
// pieces of whole frames; connected with its 16-bit type, each sample is dithered to within a
// step of its rounded value, and the stamps keep the stream's time. The filter runs only on a
// detected stream: three L16 packets detect one, whose first samples are taken out of the
// queue again before the pin is given the 24-bit stream.
#include "Datagrams.h"
#include "FilterProbe.h"
#include "Graph.h"
#include "PcmStreamType.h"
#include "PcmWave.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace netspout_test;

constexpr int rate = 48000;

// A filter on a stream detected from three L16 packets, its queue empty again.
ComPtr<FilterProbe> DetectedFilter() {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    const int port = NextPort();
    test::UdpSender sender;
    if (filter->SetServer("127.0.0.1", port) != S_OK)
        return {};
    for (uint16_t i = 0; i < 3; ++i)
        sender.Send("127.0.0.1", port, RtpOf(10, i, i * 240u, Bytes(960, 0)));
    if (!WaitDetected(filter.Get()) ||
        !test::WaitFor([&] { return filter->GetBufferedCount() >= 1; }, 3000))
        return {};
    filter->DrainQueue();
    return filter;
}

// A sine whose low bytes take every value, as 24-bit little-endian samples.
std::vector<uint8_t> Sine24(int samples) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < samples; ++i) {
        const int32_t v = static_cast<int32_t>(std::lround(7000000.0 * std::sin(i * 0.00731)));
        for (int b = 0; b < 3; ++b)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    }
    return bytes;
}

int32_t Read24(const std::vector<uint8_t>& bytes, size_t i) {
    const uint32_t raw =
        bytes[3 * i] | bytes[3 * i + 1] << 8 | static_cast<uint32_t>(bytes[3 * i + 2]) << 16;
    return static_cast<int32_t>(raw ^ 0x800000u) - 0x800000;
}

struct PinCase {
    const char* name;
    int channels;
    int connectedBits; // the type the renderer is connected with: 24 (the first) or 16
};

class PcmPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(PcmPin, DeliversTheStreamAtTheConnectionsWidth) {
    const PinCase& c = GetParam();
    ComPtr<FilterProbe> filter = DetectedFilter();
    ASSERT_TRUE(filter);
    ComPtr<RecordingRenderer> renderer = RecordingRenderer::Create();
    DatagramOutputPin* pin = filter->Pin();
    const PcmFormat format = {PcmEncoding::L24, rate, c.channels};
    ASSERT_TRUE(pin->AdoptPcmType(format));

    Graph graph(filter.Get(), renderer.Get());
    ASSERT_TRUE(graph.IsReady());
    if (c.connectedBits == 24) {
        ASSERT_EQ(graph.ConnectDirect(), S_OK);
    } else {
        CMediaType sixteen;
        ASSERT_EQ(BuildPcmMediaType(format, 1, &sixteen), S_OK);
        ASSERT_EQ(graph.builder->ConnectDirect(pin, renderer->InputPin(), &sixteen), S_OK);
    }
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(pin->ConnectionMediaType(&connected), S_OK);
    PcmWave wave;
    ASSERT_TRUE(ReadPcmWave(connected, &wave));
    FreeMediaType(connected);
    EXPECT_EQ(wave.bitsPerSample, c.connectedBits);
    EXPECT_EQ(wave.extensible, c.connectedBits == 24);

    // Four seconds of stream, past the refill mark, in datagrams of 1 ms and of 1400 bytes'
    // worth of frames, as senders cut them.
    const int frameBytes = 3 * c.channels;
    const std::vector<uint8_t> stream = Sine24(4 * rate * c.channels);
    pin->BeginStream();
    const int datagramBytes[] = {48 * frameBytes, 1400 - 1400 % frameBytes};
    size_t at = 0;
    for (int i = 0; at < stream.size(); ++i) {
        size_t n = static_cast<size_t>(datagramBytes[i % 2]);
        if (n > stream.size() - at)
            n = stream.size() - at;
        pin->DeliverStream(stream.data() + at, static_cast<int>(n));
        at += n;
    }
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    const size_t wanted = stream.size() / 3 * c.connectedBits / 8;
    EXPECT_TRUE(test::WaitFor([&] { return renderer->Bytes().size() >= wanted; }, 15000));
    graph.control->Stop();

    const std::vector<RecordedSample> samples = renderer->Samples();
    ASSERT_FALSE(samples.empty());
    const int connectedFrame = c.channels * c.connectedBits / 8;
    for (const RecordedSample& s : samples) {
        ASSERT_EQ(s.bytes.size() % connectedFrame, 0u) << "whole frames in every sample";
        ASSERT_LE(s.bytes.size(), 1024u);
        // Its length at the stream's rate, whatever its width.
        const REFERENCE_TIME frames = static_cast<REFERENCE_TIME>(s.bytes.size() / connectedFrame);
        ASSERT_TRUE(SUCCEEDED(s.timeResult));
        EXPECT_NEAR(double(s.end - s.start), double(frames * 10000000 / rate), 1.0);
    }
    const std::vector<uint8_t> got = renderer->Bytes();
    ASSERT_EQ(got.size(), wanted);
    if (c.connectedBits == 24) {
        EXPECT_TRUE(got == stream) << "as it came";
        return;
    }
    for (size_t i = 0; i < got.size() / 2; ++i) {
        const int sample = static_cast<int16_t>(got[2 * i] | got[2 * i + 1] << 8);
        const int rounded = static_cast<int>(std::floor(Read24(stream, i) / 256.0 + 0.5));
        ASSERT_LE(std::abs(sample - rounded), 1) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, PcmPin,
                         ::testing::Values(PinCase{"Stereo24", 2, 24}, PinCase{"Mono24", 1, 24},
                                           PinCase{"Stereo16", 2, 16}, PinCase{"Mono16", 1, 16}),
                         [](const ::testing::TestParamInfo<PinCase>& info) {
                             return std::string(info.param.name);
                         });

// The pin enumerates a 24-bit stream's two types in order, and takes only what the stream plays
// as.
TEST(PcmPin, EnumeratesAndChecksTheStreamsTypes) {
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    DatagramOutputPin* pin = filter->Pin();
    const PcmFormat format = {PcmEncoding::L24, rate, 2};
    ASSERT_TRUE(pin->AdoptPcmType(format));
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(types.Put()), S_OK);
    std::vector<int> bits;
    for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        if (types->Next(1, &type, nullptr) != S_OK)
            break;
        PcmWave wave;
        EXPECT_TRUE(ReadPcmWave(*type, &wave));
        bits.push_back(wave.extensible ? -wave.bitsPerSample : wave.bitsPerSample);
        DeleteMediaType(type);
    }
    EXPECT_EQ(bits, (std::vector<int>{-24, 16})) << "extensible 24 first, then plain 16";
    const WAVEFORMATEX plain24 = PlainPcmWave(rate, 2, 24);
    CMediaType other(&MEDIATYPE_Audio);
    other.SetSubtype(&MEDIASUBTYPE_PCM);
    other.SetFormatType(&FORMAT_WaveFormatEx);
    other.SetFormat(reinterpret_cast<const BYTE*>(&plain24), sizeof plain24);
    EXPECT_EQ(pin->QueryAccept(&other), S_OK) << "the same samples in a plain format";
    const WAVEFORMATEX wrongRate = PlainPcmWave(44100, 2, 24);
    other.SetFormat(reinterpret_cast<const BYTE*>(&wrongRate), sizeof wrongRate);
    EXPECT_EQ(pin->QueryAccept(&other), S_FALSE);
}

} // namespace
