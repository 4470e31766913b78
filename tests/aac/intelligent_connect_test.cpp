// Intelligent connect finds the AAC decoder through its registration: an ADTS source connected
// to a renderer that takes 16-bit PCM alone gets Lumaplay AAC Decoder between them, the only
// AAC decoder Wine's filter mapper lists.
#include "support.h"

#include "AacFixtures.h"
#include "FrameSource.h"
#include "TestGraph.h"

#include <AacDecoderClass.h>
#include <ComPtr.h>

#include "streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

HRESULT ignored = S_OK;

// {C3A1F6D2-58E4-4B07-9E3A-2D6F81B4C759}: a class identifier for this test renderer only.
const CLSID CLSID_PcmRenderer = {
    0xc3a1f6d2, 0x58e4, 0x4b07, {0x9e, 0x3a, 0x2d, 0x6f, 0x81, 0xb4, 0xc7, 0x59}};

class PcmOnlyPin : public CRenderedInputPin {
public:
    PcmOnlyPin(CBaseFilter* filter, CCritSec* lock)
        : CRenderedInputPin(TEXT("PCM input"), filter, lock, &ignored, L"In") {}
    HRESULT CheckMediaType(const CMediaType* type) override {
        return IsEqualGUID(*type->Type(), MEDIATYPE_Audio) &&
                       IsEqualGUID(*type->Subtype(), MEDIASUBTYPE_PCM)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
};

class PcmRenderer : public CBaseFilter {
public:
    static ComPtr<IBaseFilter> Create() {
        auto* renderer = new PcmRenderer;
        renderer->NonDelegatingAddRef();
        return ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(renderer));
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }

private:
    PcmRenderer()
        : CBaseFilter(TEXT("PCM renderer"), nullptr, &lock, CLSID_PcmRenderer, &ignored),
          pin(this, &lock) {}
    CCritSec lock;
    PcmOnlyPin pin;
};

std::vector<std::string> FilterNames(IGraphBuilder* graph) {
    std::vector<std::string> names;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Put())))
        return names;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
        FILTER_INFO info = {};
        if (FAILED(filter->QueryFilterInfo(&info)))
            continue;
        ComPtr<IFilterGraph> owner(info.pGraph);
        std::string name;
        for (const WCHAR* c = info.achName; *c; ++c)
            name.push_back(static_cast<char>(*c));
        names.push_back(name);
    }
    return names;
}

TEST(AacIntelligentConnect, PutsTheAacDecoderBeforeAPcmRenderer) {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.PutVoid()),
              S_OK);
    ComPtr<IBaseFilter> source(FrameSource::Create(AdtsType(), AdtsFrames(4), 1));
    ComPtr<IBaseFilter> renderer = PcmRenderer::Create();
    ASSERT_TRUE(source);
    ASSERT_EQ(graph->AddFilter(source.Get(), L"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"renderer"), S_OK);
    ASSERT_EQ(graph->Connect(FindPin(source.Get(), PINDIR_OUTPUT).Get(),
                             FindPin(renderer.Get(), PINDIR_INPUT).Get()),
              S_OK);
    const std::vector<std::string> names = FilterNames(graph.Get());
    EXPECT_NE(std::find(names.begin(), names.end(), "Lumaplay AAC Decoder"), names.end());
    EXPECT_EQ(names.size(), 3u);
}

} // namespace
