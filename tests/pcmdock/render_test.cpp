// The platform's intelligent connect and the sink: the sink takes any audio, so a graph that
// renders a pin by itself must never pick it (the player creates it by class identifier). The
// sink is registered in the shared prefix; Render runs in a real graph.
#include "ICallbackSink.h"
#include "TestGraph.h"
#include "TestSource.h"
#include "TestTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RenderCase {
    const char* name;
    CMediaType type;
};

// Filters of the graph with the sink's class identifier.
int SinksInGraph(IGraphBuilder* graph, int* filters) {
    ComPtr<IEnumFilters> all;
    *filters = 0;
    if (FAILED(graph->EnumFilters(all.Put())))
        return -1;
    int sinks = 0;
    ComPtr<IBaseFilter> filter;
    while (all->Next(1, filter.Put(), nullptr) == S_OK) {
        ++*filters;
        CLSID clsid = {};
        if (SUCCEEDED(filter->GetClassID(&clsid)) && IsEqualCLSID(clsid, CLSID_CallbackSinkFilter))
            ++sinks;
    }
    return sinks;
}

TEST(IntelligentConnect, RenderNeverPicksTheSink) {
    // The sink is there to be picked: registered and creatable.
    ComPtr<IBaseFilter> registered;
    ASSERT_EQ(CoCreateInstance(CLSID_CallbackSinkFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, registered.PutVoid()),
              S_OK);
    registered.Reset();

    const RenderCase cases[] = {
        {"MP3", Mp3Type(44100, 2, 128)},
        {"PCM", PcmType(44100, 2)},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.PutVoid()),
                  S_OK);
        ComPtr<IBaseFilter> source(TestSource::Create(c.type, std::vector<uint8_t>(4096)));
        ASSERT_TRUE(source);
        ASSERT_EQ(graph->AddFilter(source.Get(), L"source"), S_OK);
        ComPtr<IPin> out = FindPin(source.Get(), PINDIR_OUTPUT);
        ASSERT_TRUE(out);
        // Whatever the platform renders the pin with (a decoder, an audio renderer, or nothing
        // when it has no sound device), it is not the sink.
        const HRESULT hr = graph->Render(out.Get());
        int filters = 0;
        EXPECT_EQ(SinksInGraph(graph.Get(), &filters), 0) << "Render answered " << std::hex << hr;
        ComPtr<IPin> peer;
        if (out->ConnectedTo(peer.Put()) == S_OK) {
            PIN_INFO info = {};
            ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
            ComPtr<IBaseFilter> owner(info.pFilter);
            CLSID clsid = {};
            owner->GetClassID(&clsid);
            EXPECT_FALSE(IsEqualCLSID(clsid, CLSID_CallbackSinkFilter));
        }
    }
}

} // namespace
