// What audio an elementary stream of a program map carries, from its stream_type and, for the
// private types, its descriptors.
#pragma once

#include <cstdint>

// Aac: ADTS (stream_type 0x0F, or private data with an AAC descriptor); Latm: LATM in LOAS
// (0x11). Mpeg, Aac and Latm are what the filter plays.
enum class TsAudioKind { None, Mpeg, Aac, Latm, Mpeg4Audio, Ac3, EAc3, Dts, Opus, Aes3Pcm };

// descriptors: the stream's ES_info bytes, n of them.
TsAudioKind ClassifyStream(int streamType, const std::uint8_t* descriptors, int n);

// Whether the filter plays audio of this kind.
bool IsPlayedAudio(TsAudioKind kind);

// The codec's usual name ("AAC", "AC-3"), for the refusal reason; "" for None and Mpeg.
const char* TsAudioName(TsAudioKind kind);
