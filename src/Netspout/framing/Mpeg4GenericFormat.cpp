// The fmtp parameters of an mpeg4-generic AAC stream, checked against what the AU headers can
// hold.
#include "Mpeg4GenericFormat.h"

#include "FormatParameters.h"

namespace {

// A width parameter: absent is 0; present, a number of bits that a field can have.
bool Width(const FormatParameters& p, const char* key, int most, int* bits) {
    if (!p.Has(key)) {
        *bits = 0;
        return true;
    }
    return p.Number(key, bits) && *bits <= most;
}

// The widths of the AU header's fields; the three that the mode fixes default to its values.
bool Widths(const FormatParameters& p, int size, int index, Mpeg4GenericFormat* f) {
    int random = 0;
    if (!Width(p, "sizelength", 16, &f->sizeLength) ||
        !Width(p, "indexlength", 16, &f->indexLength) ||
        !Width(p, "indexdeltalength", 16, &f->indexDeltaLength) ||
        !Width(p, "ctsdeltalength", 32, &f->ctsDeltaLength) ||
        !Width(p, "dtsdeltalength", 32, &f->dtsDeltaLength) ||
        !Width(p, "randomaccessindication", 1, &random) ||
        !Width(p, "streamstateindication", 32, &f->streamStateIndication) ||
        !Width(p, "auxiliarydatasizelength", 16, &f->auxiliaryDataSizeLength) ||
        !Width(p, "constantsize", 65535, &f->constantSize))
        return false;
    f->randomAccessIndication = random == 1;
    if (!p.Has("sizelength"))
        f->sizeLength = size;
    if (!p.Has("indexlength"))
        f->indexLength = index;
    if (!p.Has("indexdeltalength"))
        f->indexDeltaLength = index;
    return true;
}

const char* Read(const char* fmtp, Mpeg4GenericFormat* f) {
    const FormatParameters p(fmtp);
    int streamType = 0;
    if (p.Has("streamtype") && (!p.Number("streamtype", &streamType) || streamType != 5))
        return "mpeg4-generic: not an audio stream (streamtype is not 5)";
    const bool hbr = p.Is("mode", "AAC-hbr"), lbr = p.Is("mode", "AAC-lbr");
    if (!hbr && !lbr)
        return "mpeg4-generic: mode AAC-hbr or AAC-lbr is needed";
    // Each mode fixes its widths; a description that says otherwise is not of that mode.
    const int size = hbr ? 13 : 6, index = hbr ? 3 : 2;
    if (!Widths(p, size, index, f))
        return "mpeg4-generic: an AU header field's length is malformed";
    if (f->sizeLength != size || f->indexLength != index || f->indexDeltaLength != index ||
        f->constantSize != 0)
        return hbr ? "mpeg4-generic: AAC-hbr's AU header lengths are 13, 3 and 3"
                   : "mpeg4-generic: AAC-lbr's AU header lengths are 6, 2 and 2";
    int displacement = 0;
    if (p.Number("maxdisplacement", &displacement) && displacement > 0)
        return "mpeg4-generic: interleaved access units";
    std::uint8_t config[AacAudioConfig::MaxBytes];
    const int length = p.HexBytes("config", config, AacAudioConfig::MaxBytes);
    if (length <= 0 || !ReadAacAudioConfig(config, length, &f->audio))
        return "mpeg4-generic: the config is no AudioSpecificConfig of AAC";
    return nullptr;
}

} // namespace

bool ReadMpeg4GenericFormat(const char* fmtp, Mpeg4GenericFormat* format, const char** refusal) {
    Mpeg4GenericFormat f;
    *refusal = Read(fmtp, &f);
    if (*refusal)
        return false;
    *format = f;
    return true;
}
