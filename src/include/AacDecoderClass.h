// The class of Pcmdock.ax's AAC decoder filter (the platform's AAC decoder transform inside a
// DirectShow filter), for the plug-in's decoder chain, graphplay and the tests.
#pragma once

#include <windows.h>

// {43A8E0F7-6721-4AA8-8869-DF620A7F6E1F}
inline constexpr CLSID CLSID_AacDecoderFilter = {
    0x43a8e0f7, 0x6721, 0x4aa8, {0x88, 0x69, 0xdf, 0x62, 0x0a, 0x7f, 0x6e, 0x1f}};

// Its name in the registry, the filter mapper and a graph.
inline constexpr wchar_t AacDecoderFilterName[] = L"Lumaplay AAC Decoder";
