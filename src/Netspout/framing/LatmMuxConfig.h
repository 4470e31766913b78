// LATM's StreamMuxConfig, as LOAS carries it in band and RFC 6416's SDP (config=) out of band:
// the one program and layer that this reader plays, with its AudioSpecificConfig. Versions 0
// and 1 of the mux are read; several programs or layers, frame length types other than 0
// (fixed or CELP/HVXC framing), streams framed apart, version A 1 and configs that are not
// general audio are refused by name.
#pragma once

#include "AacAudioConfig.h"
#include "BitReader.h"

#include <cstdint>

struct LatmMuxConfig {
    int audioMuxVersion = 0;
    // Access units in each AudioMuxElement (numSubFrames + 1).
    int subFrames = 1;
    AacAudioConfig audio;
    // The AudioSpecificConfig's own bits, realigned to bytes (the tail zero-filled): what a
    // decoder of raw access units is opened with (audio.bytes, at hand under this name).
    static constexpr int MaxConfigBytes = AacAudioConfig::MaxBytes;
    std::uint8_t config[MaxConfigBytes] = {};
    int configLength = 0;
    // Bits of other data behind each element's payloads (0 when none).
    std::uint32_t otherDataBits = 0;
};

// LatmGetValue: one to four bytes, their count in two bits ahead of them.
bool ReadLatmValue(BitReader& reader, std::uint32_t* value);

// Reads a StreamMuxConfig at the reader's position. True with config filled and the reader
// behind it; false with refusal set to a sentence ("LATM: several programs") for what is not
// played, or to nullptr for a config cut short or malformed; config untouched either way.
// mayEndAfterAudioConfig: the bits may end behind the AudioSpecificConfig, the fields after it
// taking their defaults (frame length type 0, no other data, no CRC), as some descriptions
// write a config given apart from the stream.
bool ReadLatmMuxConfig(BitReader& reader, LatmMuxConfig* config, const char** refusal,
                       bool mayEndAfterAudioConfig = false);
// The same over the bytes of an SDP's config= (the StreamMuxConfig alone, which may end behind
// its AudioSpecificConfig).
bool ReadLatmMuxConfig(const std::uint8_t* data, int length, LatmMuxConfig* config,
                       const char** refusal);
