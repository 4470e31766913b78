// The graph fixture and the test media types.
#include "TestFilters.h"

#include <mmreg.h>

CMediaType AudioType(const GUID& subtype) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&subtype);
    return type;
}

CMediaType Mp3Type() {
    MPEGLAYER3WAVEFORMAT format = {};
    format.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    format.wfx.nChannels = 2;
    format.wfx.nSamplesPerSec = 44100;
    format.wfx.nAvgBytesPerSec = 16000;
    format.wfx.nBlockAlign = 1;
    format.wfx.wBitsPerSample = 0;
    format.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    format.wID = MPEGLAYER3_ID_MPEG;
    format.fdwFlags = 0;
    format.nBlockSize = 1;
    format.nFramesPerBlock = 1;
    format.nCodecDelay = 0;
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
    renderer = new TestRenderer(nullptr, &hr);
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
