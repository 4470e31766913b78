// An AAC stream's AudioSpecificConfig, the few bytes a decoder of raw access units is opened
// with: which coder (the object type), its sampling rate and channels, and whether SBR (HE-AAC)
// or parametric stereo (HE-AAC v2) run on top, signalled either ahead of the core's object type
// (types 5 and 29) or behind its configuration (the 0x2B7 sync extension). Also the reverse: the
// config that an ADTS header's fields stand for. Plain code on bytes; the bytes come from
// packets and session descriptions of anyone, so every read is bounded.
#pragma once

#include "BitReader.h"

#include <cstdint>

struct AacAudioConfig {
    // The core coder's object type (2 for AAC-LC, also under SBR and PS).
    int objectType = 0;
    // The core's sampling rate and channels, and what the decoder gives out: SBR doubles the
    // rate (or sets it, when signalled), parametric stereo makes a mono core stereo. With
    // neither signalled, the output is the core's (a decoder may still find SBR in the data).
    int rateIndex = 0; // the core's sampling frequency index, 15 for a rate written out
    std::uint32_t coreRate = 0;
    int channelConfiguration = 0; // 0: a program config element in the config names them
    int coreChannels = 0;
    bool sbr = false;
    bool ps = false;
    std::uint32_t outputRate = 0;
    int outputChannels = 0;
    // Samples of one access unit of the core: 1024, or 960 for the short frame length.
    int samplesPerFrame = 1024;
    // The bits the config took, and those bits realigned to whole bytes (the tail
    // zero-filled): what a decoder of raw access units is opened with, however the config came.
    int bits = 0;
    static constexpr int MaxBytes = 64;
    std::uint8_t bytes[MaxBytes] = {};
    int byteLength = 0;
};

// The rate of a sampling frequency index (0 to 12); 0 for the reserved ones and 15.
std::uint32_t AacSampleRate(int index);
// The channels of a channel configuration (1 to 7, 11, 12, 14); 0 for 0 (named in band) and
// for the reserved ones.
int AacChannelCount(int configuration);
// The name an object type goes by ("AAC-LC", "AAC Main", "ER AAC-ELD"); nullptr for one
// without a common name.
const char* AacObjectTypeName(int objectType);
// What the stream is called: "HE-AAC v2" for AAC-LC under SBR and PS, "HE-AAC" under SBR
// alone, else the core's name ("AAC-LC"); "AAC" for a core without a common name.
const char* AacCodecName(const AacAudioConfig& config);

// Reads an object type (five bits, or 32 and up behind the escape 31).
bool ReadAacObjectType(BitReader& reader, int* objectType);
// Whether ReadAacAudioConfig reads configs that begin with this object type: the general audio
// coders and SBR and PS ahead of them.
bool IsReadAacObjectType(int objectType);

// Reads the config at the reader's position, taking at most maxBits bits (the sync extension
// is looked for only within them). True with config filled and the reader behind the config
// for the general audio coders (object types 1 to 4, 6, 7, 17 and 19 to 23, under 5 or 29 as
// well) with a valid rate and channel configuration; false, config untouched and the reader
// anywhere, for anything else, or a config cut short.
bool ReadAacAudioConfig(BitReader& reader, int maxBits, AacAudioConfig* config);
// The same over length bytes that hold the config alone (an SDP's config=).
bool ReadAacAudioConfig(const std::uint8_t* data, int length, AacAudioConfig* config);

// What the made config signals on top of the core.
enum class AacExtension { None, Sbr, SbrPs };
constexpr int MaxMadeAacConfig = 7;
// Writes the config of a core of objectType (1 to 4: an ADTS header's profile + 1), rateIndex (0 to
// 12) and channelConfiguration (1 to 7) into out: 2 bytes, or 5 with SBR and 7 with SBR and PS
// signalled behind it (the rate doubled, which must have an index). Answers the length, or 0
// for fields it cannot write.
int MakeAacAudioConfig(int objectType, int rateIndex, int channelConfiguration,
                       AacExtension extension, std::uint8_t* out);
