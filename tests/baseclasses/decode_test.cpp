// The test source feeds the platform's MP3 decoder (the ACM wrapper) and the test renderer
// takes its PCM: the output pin, allocator and end-of-stream handling in a graph of three.
#include <support.h>

#include "TestFilters.h"

namespace {

TEST_F(GraphTest, DecodesMp3ThroughTheAcmWrapper) {
    source->script.type = Mp3Type();
    source->script.bytes = test::ReadFileBytes(test::FixturePath("s44_128.mp3"));
    ASSERT_FALSE(source->script.bytes.empty());
    std::vector<int16_t> reference = test::ReadPcm16(test::FixturePath("s44_128.raw"));
    ASSERT_FALSE(reference.empty());

    ComPtr<IBaseFilter> decoder;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ACMWrapper, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, decoder.PutVoid()));
    ASSERT_EQ(S_OK, graph.builder->AddFilter(decoder.Get(), L"decoder"));
    ComPtr<IPin> decoderIn(FirstPin(decoder.Get(), PINDIR_INPUT));
    ComPtr<IPin> decoderOut(FirstPin(decoder.Get(), PINDIR_OUTPUT));
    ASSERT_TRUE(decoderIn && decoderOut);
    ASSERT_EQ(S_OK, graph.builder->ConnectDirect(output.Get(), decoderIn.Get(), nullptr));
    ASSERT_EQ(S_OK, graph.builder->ConnectDirect(decoderOut.Get(), input.Get(), nullptr));

    AM_MEDIA_TYPE pcm = {};
    ASSERT_EQ(S_OK, input->ConnectionMediaType(&pcm));
    ASSERT_TRUE(IsEqualGUID(FORMAT_WaveFormatEx, pcm.formattype));
    auto* format = reinterpret_cast<WAVEFORMATEX*>(pcm.pbFormat);
    EXPECT_EQ(WAVE_FORMAT_PCM, format->wFormatTag);
    EXPECT_EQ(2, format->nChannels);
    EXPECT_EQ(44100u, format->nSamplesPerSec);
    EXPECT_EQ(16, format->wBitsPerSample);
    FreeMediaType(pcm);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(graph.WaitEvent(EC_COMPLETE, 20000));
    ASSERT_EQ(S_OK, graph.control->Stop());

    std::vector<int16_t> decoded;
    {
        CAutoLock lock(&renderer->recordLock);
        const auto* samples = reinterpret_cast<const int16_t*>(renderer->bytes.data());
        decoded.assign(samples, samples + renderer->bytes.size() / 2);
    }
    test::PcmMatch match = test::ComparePcm(decoded, reference, 2);
    ASSERT_TRUE(match.aligned);
    EXPECT_LE(match.maxDiff, 2);
    // All but the decoder's start-up delay of the stream arrived.
    EXPECT_GT(match.framesCompared, reference.size() / 2 - 4608);
}

} // namespace
