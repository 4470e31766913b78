// Test filters held by the test, added to a platform graph.
#pragma once

#include "GraphHelpers.h"
#include "PushSource.h"
#include "ConfigurableRenderer.h"

#include <gtest/gtest.h>

#include <uuids.h>

// A type of major type audio without a format block.
CMediaType AudioType(const GUID& subtype);
// The 30-byte MPEGLAYER3WAVEFORMAT type of a 128 kbit/s stereo 44.1 kHz MP3 stream.
CMediaType Mp3Type();

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Connects source output to renderer input through the graph manager.
    HRESULT Connect();

    PushSource* source = nullptr;
    ConfigurableRenderer* renderer = nullptr;
    ComPtr<IBaseFilter> sourceRef;
    ComPtr<IBaseFilter> rendererRef;
    ComPtr<IPin> output;
    ComPtr<IPin> input;
    Graph graph;
};
