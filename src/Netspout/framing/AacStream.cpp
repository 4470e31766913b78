// An AAC stream's config from its first ADTS header, and which configs are played.
#include "AacStream.h"

namespace {

constexpr int AacLc = 2;
constexpr int MaxPlayedChannels = 8;

} // namespace

bool AdtsStream(const std::uint8_t* header, AacStream* stream) {
    AdtsHeaderFields fields;
    if (!ReadAdtsHeader(header, &fields))
        return false;
    AacStream made;
    made.carriage = AacCarriage::Adts;
    // An ADTS header cannot signal SBR: an HE-AAC stream in ADTS reads as its LC core, and the
    // decoder finds SBR in the access units.
    made.configLength =
        MakeAacAudioConfig(fields.objectType, fields.rateIndex, fields.channelConfiguration,
                           AacExtension::None, made.configBytes);
    if (made.configLength == 0 ||
        !ReadAacAudioConfig(made.configBytes, made.configLength, &made.config))
        return false;
    *stream = made;
    return true;
}

bool IsPlayableAac(const AacAudioConfig& config) {
    return config.objectType == AacLc && config.samplesPerFrame == 1024 &&
           config.outputChannels >= 1 && config.outputChannels <= MaxPlayedChannels;
}
