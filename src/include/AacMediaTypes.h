// The media types of an AAC stream between the network source and a decoder: the wave-format
// subtypes of the four AAC format tags and the HEAACWAVEINFO block with its payload types.
// Declared here once for the source, our AAC decoder and the plug-in's decoder choice; a file
// that includes this header takes MEDIASUBTYPE_RAW_AAC1 from here, not from wmcodecdsp.h.
#pragma once

#include <windows.h>
#include <mmreg.h>

// The wave-format subtypes: the format tag in the first field of the audio subtype pattern.
// ADTS frames, each with its header (tag 0x1600).
inline constexpr GUID MEDIASUBTYPE_MPEG_ADTS_AAC = {
    0x00001600, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// Raw access units; the AudioSpecificConfig follows the WAVEFORMATEX (tag 0x00FF).
inline constexpr GUID MEDIASUBTYPE_RAW_AAC1 = {
    0x000000ff, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// HEAACWAVEINFO, then the AudioSpecificConfig; its wPayloadType tells raw, ADTS or LOAS
// (tag 0x1610, the same GUID as Media Foundation's MFAudioFormat_AAC).
inline constexpr GUID MEDIASUBTYPE_MPEG_HEAAC = {
    0x00001610, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// An AudioSyncStream of LOAS frames (tag 0x1602).
inline constexpr GUID MEDIASUBTYPE_MPEG_LOAS = {
    0x00001602, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

static_assert(sizeof(HEAACWAVEINFO) == sizeof(WAVEFORMATEX) + 12,
              "HEAACWAVEINFO is the WAVEFORMATEX and a 12-byte tail");

// The bytes of HEAACWAVEINFO after its WAVEFORMATEX: what Media Foundation's AAC decoder takes
// as the head of its user data, the AudioSpecificConfig following.
inline constexpr int HeAacInfoTailSize = sizeof(HEAACWAVEINFO) - sizeof(WAVEFORMATEX);

// HEAACWAVEINFO's wPayloadType.
enum HeAacPayloadType : WORD {
    HeAacPayloadRaw = 0,  // access units alone
    HeAacPayloadAdts = 1, // each frame with its ADTS header
    HeAacPayloadAdif = 2,
    HeAacPayloadLoas = 3, // LOAS AudioSyncStream
};

// HEAACWAVEINFO's wAudioProfileLevelIndication when the sender names none.
inline constexpr WORD HeAacProfileNotSpecified = 0xFE;
// HEAACWAVEINFO's wStructType: 0, the AudioSpecificConfig follows the block.
inline constexpr WORD HeAacStructWithConfig = 0;
