// Version and layer names, by the header's fields.
#include "MpegCodecName.h"

const char* MpegCodecName(const MpegHeaderFields& fields) {
    static const char* const names[3][3] = {
        {"MPEG-1 Layer I", "MPEG-1 Layer II", "MPEG-1 Layer III"},
        {"MPEG-2 Layer I", "MPEG-2 Layer II", "MPEG-2 Layer III"},
        {"MPEG-2.5 Layer I", "MPEG-2.5 Layer II", "MPEG-2.5 Layer III"},
    };
    // MPEG-2.5 has only the rates below MPEG-2's lowest, 16 kHz.
    const int version = fields.mpeg1 ? 0 : fields.sampleRate >= 16000 ? 1 : 2;
    const int layer = fields.layer >= 1 && fields.layer <= 3 ? fields.layer : 3;
    return names[version][layer - 1];
}
