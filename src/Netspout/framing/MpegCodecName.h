// The name an MPEG audio stream's codec goes by in the status: its version and layer.
#pragma once

#include "MpegHeader.h"

// "MPEG-1 Layer III", "MPEG-2 Layer II", "MPEG-2.5 Layer III".
const char* MpegCodecName(const MpegHeaderFields& fields);
