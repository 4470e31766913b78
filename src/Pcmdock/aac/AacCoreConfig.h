// The AudioSpecificConfig of an AAC stream: made from an ADTS header or a wave format's rate and
// channels, and read for the core rate and channels it describes. Plain code on bytes.
#pragma once

#include <cstdint>
#include <vector>

// What an AudioSpecificConfig says; objectType 0 when it could not be read.
struct AacCoreFormat {
    int objectType = 0;              // 2 for AAC-LC; 5 (SBR) and 29 (PS) name HE-AAC's extension
    std::uint32_t coreRate = 0;      // the rate of the AAC core, before SBR
    int channelConfiguration = 0;    // 0: given by a program config element
    std::uint32_t extensionRate = 0; // SBR's output rate where the config signals it, else 0
};

// The sampling frequency index of a rate, or -1 for a rate without one.
int SamplingFrequencyIndex(std::uint32_t rate);

// The two-byte config of the stream an ADTS header (at least 7 bytes) describes: its profile,
// rate index and channel configuration. Empty when the bytes are no ADTS header.
std::vector<std::uint8_t> ConfigFromAdtsHeader(const std::uint8_t* header, std::size_t length);
// The two-byte AAC-LC config of a rate and channel count; empty for a rate without an index.
std::vector<std::uint8_t> LowComplexityConfig(std::uint32_t rate, int channels);

AacCoreFormat ReadAudioSpecificConfig(const std::uint8_t* config, std::size_t length);
