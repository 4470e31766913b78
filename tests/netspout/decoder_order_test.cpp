// The order in which the chain tries the platform's decoders, as a table of stream formats and
// the decoders present. Wine has every candidate but the DTV-DVD Audio Decoder, and its
// decoders take more than Windows' do (its MPEG Audio Decoder and its ACM codec also decode
// MPEG-2 Layer II). Each candidate in a row is Wine's own, missing (its class not registered),
// or a stand-in that refuses every stream: for the Windows decoder that Wine lacks, and for a
// decoder of Windows that refuses a format Wine's takes.
#include "Graph.h"
#include "StandInDecoder.h"

#include "FormatBlock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Frame headers of each format.
const BYTE LayerOne44[] = {0xFF, 0xFF, 0xC0, 0x04};
const BYTE LayerTwo44[] = {0xFF, 0xFD, 0xB0, 0x04};
const BYTE LayerTwo22[] = {0xFF, 0xF5, 0x80, 0x04};
const BYTE LayerThree44[] = {0xFF, 0xFB, 0x90, 0x44};
const BYTE LayerThree22[] = {0xFF, 0xF3, 0x80, 0x04};
const BYTE LayerThree11[] = {0xFF, 0xE3, 0x40, 0x04};

struct OrderCase {
    const char* name;
    const BYTE* header;
    Decoders decoders;
    HRESULT result;
    // The decoder's name in the graph, or the chain's refusal.
    const char* chosen;
    // The stand-ins the chain made and offered the stream to.
    size_t standIns;
};

const OrderCase OrderCases[] = {
    {"LayerOneTakesTheMpegAudioDecoder",
     LayerOne44,
     {{Platform, Platform, Platform, Platform, Platform}},
     S_OK,
     "MPEG Audio Decoder",
     0},
    {"LayerTwoTakesTheMpegAudioDecoder",
     LayerTwo44,
     {{Platform, Platform, Platform, Platform, Platform}},
     S_OK,
     "MPEG Audio Decoder",
     0},
    {"LayerTwoFallsBackToTheAcmWrapper",
     LayerTwo44,
     {{Missing, Missing, Platform, Platform, Platform}},
     S_OK,
     "ACM Wrapper",
     0},
    // Windows' MPEG Audio Decoder decodes MPEG-1 only; the DTV-DVD Audio Decoder is tried
    // after it and before the ACM wrapper.
    {"LowRateLayerTwoTriesTheDtvDvdDecoderNext",
     LayerTwo22,
     {{StandIn, StandIn, Platform, StandIn, StandIn}},
     S_OK,
     "ACM Wrapper",
     2},
    // Windows without the DTV-DVD Audio Decoder: no ACM codec of Windows takes Layer II.
    {"LowRateLayerTwoWithoutADecoderIsRefusedByName",
     LayerTwo22,
     {{StandIn, Missing, StandIn, Platform, Platform}},
     DecoderChain::E_STREAM_NOT_DECODABLE,
     "no decoder on this computer plays MPEG-2 Layer II at 22.05 kHz (MPEG Audio Decoder "
     "refused it, DTV-DVD Audio Decoder is not registered, ACM Wrapper refused it)",
     2},
    {"LayerThreeTakesTheAcmWrapper",
     LayerThree44,
     {{StandIn, StandIn, Platform, Platform, Platform}},
     S_OK,
     "ACM Wrapper",
     0},
    {"LayerThreeFallsBackToTheLayerThreeFilter",
     LayerThree44,
     {{Platform, Platform, StandIn, Platform, Platform}},
     S_OK,
     "MPEG Layer-3 Decoder",
     1},
    {"LayerThreeFallsBackToTheDmo",
     LayerThree44,
     {{Platform, Platform, StandIn, Missing, Platform}},
     S_OK,
     "MP3 Decoder DMO",
     1},
    {"LowRateLayerThreeFallsBackToTheDmo",
     LayerThree22,
     {{Platform, Platform, Missing, StandIn, Platform}},
     S_OK,
     "MP3 Decoder DMO",
     1},
    {"LowestRateLayerThreeRefusedByEveryDecoder",
     LayerThree11,
     {{Platform, Platform, StandIn, StandIn, StandIn}},
     DecoderChain::E_STREAM_NOT_DECODABLE,
     "no decoder on this computer plays MPEG-2.5 Layer III at 11.025 kHz (ACM Wrapper refused "
     "it, MPEG Layer-3 Decoder refused it, MP3 Decoder DMO refused it)",
     3},
    {"LayerThreeWithNoDecoderRegistered",
     LayerThree44,
     {{Platform, Platform, Missing, Missing, Missing}},
     DecoderChain::E_NO_DECODER,
     "no decoder on this computer plays MPEG-1 Layer III at 44.1 kHz (ACM Wrapper is not "
     "registered, MPEG Layer-3 Decoder is not registered, MP3 Decoder DMO is not registered)",
     0},
};

std::string DecoderName(IBaseFilter* graphFilter) {
    FILTER_INFO info = {};
    if (!graphFilter || FAILED(graphFilter->QueryFilterInfo(&info)))
        return "";
    if (info.pGraph)
        info.pGraph->Release();
    char name[128];
    std::snprintf(name, sizeof name, "%ls", info.achName);
    return name;
}

class DecoderOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DecoderOrder, TakesTheFirstDecoderThatTakesTheStream) {
    const OrderCase& c = GetParam();
    MpegAudioFormat format;
    ASSERT_TRUE(ParseFrameHeader(c.header, &format));
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_TRUE(filter->Pin()->AdoptStreamType(format));
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.PutVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"Netspout"), S_OK);
    DecodersPresent maker(c.decoders);
    DecoderChain::Chain chain;
    const HRESULT hr = DecoderChain::AddDecoder(graph.Get(), filter->Pin(), chain, &maker);
    std::string chosen;
    if (SUCCEEDED(hr)) {
        PIN_INFO info = {};
        ASSERT_EQ(chain.decoderInput->QueryPinInfo(&info), S_OK);
        chosen = DecoderName(info.pFilter);
        info.pFilter->Release();
    }
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(SUCCEEDED(hr) ? chosen : std::string(chain.refusal), c.chosen);
    EXPECT_EQ(maker.StandIns().size(), c.standIns);
    for (const ComPtr<StandInDecoder>& standIn : maker.StandIns())
        EXPECT_GT(standIn->Offers(), 0) << "a stand-in made and not offered the stream";
    // A refused stream leaves only the source in the graph.
    if (FAILED(hr)) {
        ComPtr<IEnumFilters> filters;
        ASSERT_EQ(graph->EnumFilters(filters.Put()), S_OK);
        int count = 0;
        for (ComPtr<IBaseFilter> f; filters->Next(1, f.Put(), nullptr) == S_OK;)
            ++count;
        EXPECT_EQ(count, 1);
    }
    graph->RemoveFilter(filter.Get());
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderOrder, ::testing::ValuesIn(OrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
