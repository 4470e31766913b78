// The decoder chain's choice for an AAC stream, in a real graph with a source of ADTS frames:
// a DirectShow AAC decoder that the filter mapper lists (the DTV-DVD Audio Decoder on Windows,
// a player's own; here a test entry registered for the run) before Pcmdock.ax's own, which is
// taken where none is registered or none takes the stream; a refusal names AAC.
#include "support.h"

#include "AacFixtures.h"
#include "FrameSource.h"
#include "StandInDecoder.h"

#include <AacDecoderClass.h>
#include <AacMediaTypes.h>
#include <ComPtr.h>
#include <DecoderChain.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// {6F1E5A20-93B4-4C8D-A7E2-1D3C5B7F9A04}: the test's stand-in for a player's AAC decoder.
const CLSID PlayersDecoder = {
    0x6f1e5a20, 0x93b4, 0x4c8d, {0xa7, 0xe2, 0x1d, 0x3c, 0x5b, 0x7f, 0x9a, 0x04}};

// The stand-in registered with the filter mapper, for the HE-AAC type in (not the ADTS the
// source offers) and audio out, at MERIT_NORMAL; unregistered again when the test ends.
class RegisteredStandIn {
public:
    RegisteredStandIn() {
        if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFilterMapper2, mapper.PutVoid())))
            return;
        static const REGPINTYPES in[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG_HEAAC}};
        static const REGPINTYPES out[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
        static const REGFILTERPINS pins[] = {
            {nullptr, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, in},
            {nullptr, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, out},
        };
        REGFILTER2 record = {};
        record.dwVersion = 1;
        record.dwMerit = MERIT_NORMAL;
        record.cPins = 2;
        record.rgPins = pins;
        registered = SUCCEEDED(mapper->RegisterFilter(PlayersDecoder, L"Test AAC Decoder", nullptr,
                                                      nullptr, nullptr, &record));
    }
    ~RegisteredStandIn() {
        if (registered)
            mapper->UnregisterFilter(nullptr, nullptr, PlayersDecoder);
    }
    bool registered = false;

private:
    ComPtr<IFilterMapper2> mapper;
};

// Makes the stand-in as a decoder that takes the stream (Pcmdock.ax's own filter under the
// stand-in's name) or one that refuses it, or makes nothing at all; records what it was asked.
class StandInMaker : public DecoderChain::DecoderMaker {
public:
    enum StandIn { Decodes, Refuses, Unregistered };
    explicit StandInMaker(StandIn standIn) : standIn(standIn) {}

    HRESULT Make(const DecoderChain::Candidate& candidate, ComPtr<IBaseFilter>& filter) override {
        asked.push_back(candidate.shortName);
        const bool isStandIn = IsEqualCLSID(*candidate.clsid, PlayersDecoder);
        if (standIn == Unregistered)
            return REGDB_E_CLASSNOTREG;
        if (isStandIn && standIn == Refuses) {
            ComPtr<StandInDecoder> refusing = StandInDecoder::Create(PlayersDecoder);
            filter = ComPtr<IBaseFilter>::Share(static_cast<IBaseFilter*>(refusing.Get()));
            return S_OK;
        }
        if (isStandIn)
            return CoCreateInstance(CLSID_AacDecoderFilter, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IBaseFilter, filter.PutVoid());
        return DecoderChain::MakePlatformDecoder(candidate, filter);
    }

    std::vector<std::string> asked;

private:
    const StandIn standIn;
};

std::string FilterName(IPin* pin) {
    PIN_INFO info = {};
    if (!pin || FAILED(pin->QueryPinInfo(&info)) || !info.pFilter)
        return "<none>";
    ComPtr<IBaseFilter> owner(info.pFilter);
    FILTER_INFO filterInfo = {};
    if (FAILED(owner->QueryFilterInfo(&filterInfo)))
        return "<none>";
    ComPtr<IFilterGraph> graph(filterInfo.pGraph);
    std::string name;
    for (const WCHAR* c = filterInfo.achName; *c; ++c)
        name.push_back(static_cast<char>(*c));
    return name;
}

struct ChoiceCase {
    const char* name;
    bool standInRegistered;
    StandInMaker::StandIn standIn;
    HRESULT result;
    // The chosen decoder's name in the graph, or the chain's refusal.
    const char* chosen;
    std::vector<std::string> asked;
};

const ChoiceCase ChoiceCases[] = {
    {"OursWhereNoOtherIsRegistered",
     false,
     StandInMaker::Decodes,
     S_OK,
     "Lumaplay AAC Decoder",
     {"Lumaplay AAC Decoder"}},
    {"ARegisteredDecoderBeforeOurs",
     true,
     StandInMaker::Decodes,
     S_OK,
     "Test AAC Decoder",
     {"Test AAC Decoder"}},
    {"OursWhenTheRegisteredOneRefuses",
     true,
     StandInMaker::Refuses,
     S_OK,
     "Lumaplay AAC Decoder",
     {"Test AAC Decoder", "Lumaplay AAC Decoder"}},
    {"RefusalNamesAac",
     true,
     StandInMaker::Unregistered,
     DecoderChain::E_NO_DECODER,
     "no decoder on this computer plays AAC at 44.1 kHz (Test AAC Decoder is not registered, "
     "Lumaplay AAC Decoder is not registered)",
     {"Test AAC Decoder", "Lumaplay AAC Decoder"}},
};

// A graph with an ADTS source in it; out is null when it could not be made.
struct AdtsSourceGraph {
    AdtsSourceGraph() {
        source = ComPtr<IBaseFilter>(FrameSource::Create(AdtsType(), Frames{}, 1));
        if (source &&
            SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IGraphBuilder, graph.PutVoid())) &&
            SUCCEEDED(graph->AddFilter(source.Get(), L"source")))
            out = DecoderChain::FindPin(source.Get(), PINDIR_OUTPUT);
    }
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source;
    ComPtr<IPin> out;
};

class AacDecoderChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AacDecoderChoice, TakesTheFirstThatConnects) {
    const ChoiceCase& c = GetParam();
    std::unique_ptr<RegisteredStandIn> standIn;
    if (c.standInRegistered) {
        standIn = std::make_unique<RegisteredStandIn>();
        ASSERT_TRUE(standIn->registered);
    }
    AdtsSourceGraph g;
    ASSERT_TRUE(g.out);

    StandInMaker maker(c.standIn);
    DecoderChain::Chain chain;
    EXPECT_EQ(DecoderChain::AddDecoder(g.graph.Get(), g.out.Get(), chain, &maker), c.result);
    if (c.result == S_OK)
        EXPECT_EQ(FilterName(chain.decoderInput.Get()), c.chosen);
    else
        EXPECT_STREQ(chain.refusal, c.chosen);
    EXPECT_EQ(maker.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(Aac, AacDecoderChoice, ::testing::ValuesIn(ChoiceCases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) {
                             return std::string(info.param.name);
                         });

// Run with Wine's GStreamer module switched off: the platform's AAC transform cannot be made,
// so neither can our decoder, and the refusal says so.
TEST(WithoutTheTransform, TheRefusalSaysOurDecoderCouldNotBeMade) {
    AdtsSourceGraph g;
    ASSERT_TRUE(g.out);
    DecoderChain::Chain chain;
    EXPECT_EQ(DecoderChain::AddDecoder(g.graph.Get(), g.out.Get(), chain),
              DecoderChain::E_NO_DECODER);
    EXPECT_STREQ(chain.refusal, "no decoder on this computer plays AAC at 44.1 kHz (Lumaplay AAC "
                                "Decoder could not be made)");
}

} // namespace
