// The graph fixture and the test media types.
#include "TestFilters.h"

#include <Layer3Format.h>

CMediaType AudioType(const GUID& subtype) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&subtype);
    return type;
}

CMediaType Mp3Type() {
    const MPEGLAYER3WAVEFORMAT format = Layer3Format(44100, 2, 128);
    CMediaType type = AudioType(MEDIASUBTYPE_MPEG1AudioPayload);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof format);
    return type;
}

void GraphTest::SetUp() {
    HRESULT hr = S_OK;
    source = new PushSource(nullptr, &hr);
    source->AddRef();
    sourceRef = ComPtr<IBaseFilter>(source);
    ASSERT_EQ(S_OK, hr);
    renderer = new ConfigurableRenderer(nullptr, &hr);
    renderer->AddRef();
    rendererRef = ComPtr<IBaseFilter>(renderer);
    ASSERT_EQ(S_OK, hr);
    source->script.type = AudioType(MEDIASUBTYPE_PCM);
    output = ComPtr<IPin>(source->OutputPin());
    input = ComPtr<IPin>(renderer->InputPin());

    ASSERT_EQ(S_OK, graph.Create());
    ASSERT_EQ(S_OK, graph.builder->AddFilter(source, L"push source"));
    ASSERT_EQ(S_OK, graph.builder->AddFilter(renderer, L"test renderer"));
}

void GraphTest::TearDown() {
    if (graph.control)
        graph.control->Stop();
    // The graph goes first: it holds the filters.
    graph = Graph();
    output.Reset();
    input.Reset();
}

HRESULT GraphTest::Connect() {
    return graph.builder->ConnectDirect(output.Get(), input.Get(), nullptr);
}
