// What audio an elementary stream of a program map carries, from its stream_type and, for the
// private types, its descriptors.
#pragma once

#include <cstdint>

enum class TsAudioKind { None, Mpeg, Aac, Mpeg4Audio, Ac3, EAc3, Dts, Opus, Aes3Pcm };

// descriptors: the stream's ES_info bytes, n of them.
TsAudioKind ClassifyStream(int streamType, const std::uint8_t* descriptors, int n);

// The codec's usual name ("AAC", "AC-3"), for the refusal reason; "" for None and Mpeg.
const char* TsAudioName(TsAudioKind kind);
