// What the intake found of an AAC stream: how its access units come to the queue and the
// AudioSpecificConfig a decoder is opened with, read or made from the stream's first header.
#pragma once

#include "AacAudioConfig.h"
#include "AdtsHeader.h"

#include <cstdint>

// How the stream's bytes hold its access units: ADTS frames, each with its header, or raw
// access units whose config came apart (out of band, or from LATM's in-band config).
enum class AacCarriage { Adts, Raw };

struct AacStream {
    // The longest config kept: an LC or HE-AAC config is 2 to 7 bytes, one with a program
    // config element longer.
    static constexpr int MaxConfig = 64;

    AacCarriage carriage = AacCarriage::Adts;
    AacAudioConfig config;
    std::uint8_t configBytes[MaxConfig] = {};
    int configLength = 0;
};

// The stream of an ADTS header (AdtsHeaderSize bytes that pass IsAdtsSync): its config made
// from the header's profile, rate and channel configuration. False for a header whose fields
// make no config (channel configuration 0, a reserved field).
bool AdtsStream(const std::uint8_t* header, AacStream* stream);

// Whether the filter plays a stream of this config: the AAC-LC core, also under SBR and PS
// (HE-AAC and HE-AAC v2), of one to eight channels, what every AAC decoder at hand decodes.
bool IsPlayableAac(const AacAudioConfig& config);
