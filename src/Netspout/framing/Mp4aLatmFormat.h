// What an SDP's fmtp says of an RTP stream of AAC in RFC 6416's MP4A-LATM shape: whether each
// AudioMuxElement carries its StreamMuxConfig (cpresent=1, the default) or the description does
// (cpresent=0 with config=, the StreamMuxConfig in hex).
#pragma once

#include "LatmMuxConfig.h"

struct Mp4aLatmFormat {
    bool muxConfigPresent = true;
    // The config the description gives, when it gives one.
    bool hasConfig = false;
    LatmMuxConfig config;
};

// fmtp: the a=fmtp parameters as written (nullptr or "" for none). True with format filled;
// false with refusal set to a sentence ("MP4A-LATM: cpresent=0 needs a config") and format
// untouched.
bool ReadMp4aLatmFormat(const char* fmtp, Mp4aLatmFormat* format, const char** refusal);
