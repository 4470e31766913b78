// What an SDP's fmtp says of an RTP stream of AAC in RFC 3640's mpeg4-generic shape: the AU
// header's field widths (AAC-hbr: 13-bit sizes, 3-bit indices; AAC-lbr: 6 and 2; or as given),
// the optional fields, and the AudioSpecificConfig (config=, hex). Streams that are not audio,
// modes that are not AAC's, interleaving and configs that are not AAC are refused by name.
#pragma once

#include "AacAudioConfig.h"

#include <cstdint>

struct Mpeg4GenericFormat {
    // Bits of each AU header's fields; 0 for a field that is not there.
    int sizeLength = 0;
    int indexLength = 0;
    int indexDeltaLength = 0;
    int ctsDeltaLength = 0;
    int dtsDeltaLength = 0;
    bool randomAccessIndication = false;
    int streamStateIndication = 0;
    int auxiliaryDataSizeLength = 0;
    // The access units' size when every one has it (constantSize), else 0.
    int constantSize = 0;

    // The config=, read (audio.bytes: the bits it took).
    AacAudioConfig audio;
};

// fmtp: the a=fmtp parameters as written. True with format filled; false with refusal set to
// a sentence ("mpeg4-generic: mode AAC-hbr or AAC-lbr is needed") and format untouched.
bool ReadMpeg4GenericFormat(const char* fmtp, Mpeg4GenericFormat* format, const char** refusal);
