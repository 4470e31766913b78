// What the decoder's input pin reads from an AAC media type, and the Media Foundation input type
// it becomes: MFAudioFormat_AAC with the payload type, the core rate and channels, and as user
// data HEAACWAVEINFO's 12-byte tail followed by the AudioSpecificConfig.
#pragma once

#include "MediaFoundation.h"

#include <mtype.h>

#include <cstdint>
#include <vector>

struct AacInputFormat {
    WORD payloadType = 0; // HeAacPayloadType
    WORD profileLevel = 0;
    DWORD coreRate = 0;
    WORD channels = 0;
    std::vector<std::uint8_t> config;
    // ADTS: the config was made from the wave format and is replaced by the one of the first
    // frame's header.
    bool configFromHeader = false;
};

// S_OK and the format for a type of the four AAC subtypes with a consistent wave format;
// VFW_E_TYPE_NOT_ACCEPTED for anything else.
HRESULT ReadAacInputFormat(const CMediaType& type, AacInputFormat* format);

// For ADTS input: the format with the config of the header that data starts with; false when
// data starts with no ADTS header or the config is the one the format has.
bool TakeAdtsHeaderConfig(const BYTE* data, long length, AacInputFormat* format);

HRESULT BuildMfInputType(const MediaFoundation& mf, const AacInputFormat& format,
                         IMFMediaType** type);
