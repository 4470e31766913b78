// Either shape's assembler behind one face.
#include "RtpAacUnits.h"

#include <cstring>
#include <new>

RtpAacUnits::RtpAacUnits(const DescribedFraming& described) {
    if (described.kind == DescribedKind::RtpAacGeneric) {
        generic.reset(new (std::nothrow) Mpeg4GenericAssembler(described.generic));
        describedConfig = described.generic.audio;
    } else {
        latm.reset(new (std::nothrow) Mp4aLatmAssembler(described.latm));
    }
}

bool RtpAacUnits::IsReady() const {
    return generic ? generic->IsReady() : latm && latm->IsReady();
}

bool RtpAacUnits::Push(const Datagram& datagram) {
    return generic ? generic->Push(datagram) : latm->Push(datagram);
}

const AccessUnitList& RtpAacUnits::Units() const {
    return generic ? generic->Units() : latm->Units();
}

LatmStart RtpAacUnits::Stream(AacStream* stream, const char** refusal) const {
    *refusal = nullptr;
    const AacAudioConfig* config = &describedConfig;
    if (latm) {
        if (latm->Refusal()) {
            *refusal = latm->Refusal();
            return LatmStart::Refused;
        }
        if (!latm->Config())
            return LatmStart::Waiting;
        config = &latm->Config()->audio;
    }
    if (!IsPlayableAac(*config))
        return LatmStart::Refused;
    AacStream made;
    made.carriage = AacCarriage::Raw;
    made.config = *config;
    const int bytes = (config->bits + 7) / 8;
    made.configLength = bytes < AacStream::MaxConfig ? bytes : AacStream::MaxConfig;
    std::memcpy(made.configBytes, config->bytes, made.configLength);
    *stream = made;
    return LatmStart::Played;
}

void RtpAacUnits::Reset() {
    if (generic)
        generic->Reset();
    else
        latm->Reset();
}
