// The fmtp parameters of an MP4A-LATM stream.
#include "Mp4aLatmFormat.h"

#include "FormatParameters.h"

namespace {

const char* Read(const char* fmtp, Mp4aLatmFormat* f) {
    const FormatParameters p(fmtp);
    int present = 1;
    if (p.Has("cpresent") && (!p.Number("cpresent", &present) || present > 1))
        return "MP4A-LATM: cpresent is neither 0 nor 1";
    f->muxConfigPresent = present == 1;
    if (!p.Has("config"))
        return f->muxConfigPresent ? nullptr : "MP4A-LATM: cpresent=0 needs a config";
    std::uint8_t bytes[AacAudioConfig::MaxBytes + 16];
    const int length = p.HexBytes("config", bytes, sizeof bytes);
    const char* why = nullptr;
    if (length <= 0 || !ReadLatmMuxConfig(bytes, length, &f->config, &why))
        return why ? why : "MP4A-LATM: the config is no StreamMuxConfig";
    f->hasConfig = true;
    return nullptr;
}

} // namespace

bool ReadMp4aLatmFormat(const char* fmtp, Mp4aLatmFormat* format, const char** refusal) {
    Mp4aLatmFormat f;
    *refusal = Read(fmtp, &f);
    if (*refusal)
        return false;
    *format = f;
    return true;
}
