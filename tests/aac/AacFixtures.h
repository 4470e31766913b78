// The AAC fixture's frames as the AAC tests feed them, and the ADTS media type of its stream
// (AAC-LC, 44.1 kHz, stereo).
#pragma once

#include "mtype.h"

#include <cstdint>
#include <vector>

using Frames = std::vector<std::vector<uint8_t>>;

// a44_128.aac's ADTS frames, each whole (header included), by the 13-bit frame length; at most
// limit of them.
Frames AdtsFrames(size_t limit = SIZE_MAX);
// a44_128.loas's frames, each with its 3-byte sync and length.
Frames LoasFrames();
// The ADTS frames without their headers.
Frames BareFrames(const Frames& adts);

// MEDIASUBTYPE_MPEG_ADTS_AAC with the fixture's rate and channels.
CMediaType AdtsType();
