// Stream types and the descriptors that name a codec under the private stream types.
#include "TsAudioKind.h"

namespace {

// Tags of the descriptors that name audio under stream_type 0x06.
constexpr int RegistrationTag = 0x05;
constexpr int Ac3Tag = 0x6A;
constexpr int EnhancedAc3Tag = 0x7A;
constexpr int DtsTag = 0x7B;
constexpr int AacTag = 0x7C;

bool IsFormat(const std::uint8_t* id, const char* name) {
    return id[0] == name[0] && id[1] == name[1] && id[2] == name[2] && id[3] == name[3];
}

TsAudioKind FromRegistration(const std::uint8_t* id) {
    if (IsFormat(id, "AC-3"))
        return TsAudioKind::Ac3;
    if (IsFormat(id, "EAC3"))
        return TsAudioKind::EAc3;
    if (IsFormat(id, "DTS1") || IsFormat(id, "DTS2") || IsFormat(id, "DTS3"))
        return TsAudioKind::Dts;
    if (IsFormat(id, "Opus"))
        return TsAudioKind::Opus;
    if (IsFormat(id, "BSSD"))
        return TsAudioKind::Aes3Pcm;
    return TsAudioKind::None;
}

TsAudioKind FromDescriptors(const std::uint8_t* d, int n) {
    TsAudioKind found = TsAudioKind::None;
    for (int at = 0; at + 2 <= n && at + 2 + d[at + 1] <= n; at += 2 + d[at + 1]) {
        const int tag = d[at];
        const int length = d[at + 1];
        if (tag == Ac3Tag)
            return TsAudioKind::Ac3;
        if (tag == EnhancedAc3Tag)
            return TsAudioKind::EAc3;
        if (tag == DtsTag)
            return TsAudioKind::Dts;
        if (tag == AacTag)
            return TsAudioKind::Aac;
        // A registration names the format but a codec's own descriptor says more.
        if (tag == RegistrationTag && length >= 4 && found == TsAudioKind::None)
            found = FromRegistration(d + at + 2);
    }
    return found;
}

} // namespace

TsAudioKind ClassifyStream(int streamType, const std::uint8_t* descriptors, int n) {
    switch (streamType) {
    case 0x03: // MPEG-1 audio
    case 0x04: // MPEG-2 audio
        return TsAudioKind::Mpeg;
    case 0x0F: // AAC in ADTS
        return TsAudioKind::Aac;
    case 0x11: // AAC in LATM, in its LOAS sync layer
        return TsAudioKind::Latm;
    case 0x1C:
        return TsAudioKind::Mpeg4Audio;
    case 0x81:
        return TsAudioKind::Ac3;
    case 0x87:
        return TsAudioKind::EAc3;
    case 0x06: // PES private data: the descriptors tell
        return FromDescriptors(descriptors, n);
    default:
        return TsAudioKind::None;
    }
}

bool IsPlayedAudio(TsAudioKind kind) {
    return kind == TsAudioKind::Mpeg || kind == TsAudioKind::Aac || kind == TsAudioKind::Latm;
}

const char* TsAudioName(TsAudioKind kind) {
    switch (kind) {
    case TsAudioKind::Aac:
        return "AAC";
    case TsAudioKind::Latm:
        return "AAC LATM";
    case TsAudioKind::Mpeg4Audio:
        return "MPEG-4 audio";
    case TsAudioKind::Ac3:
        return "AC-3";
    case TsAudioKind::EAc3:
        return "E-AC-3";
    case TsAudioKind::Dts:
        return "DTS";
    case TsAudioKind::Opus:
        return "Opus";
    case TsAudioKind::Aes3Pcm:
        return "AES3 PCM";
    default:
        return "";
    }
}
