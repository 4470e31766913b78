// The access units of an RTP AAC stream that a session description names, in either shape
// (RFC 3640's mpeg4-generic, RFC 6416's MP4A-LATM), through that shape's assembler, and the
// stream's config: the description's, or for LATM with its config in band the first that came.
// Plain code on bytes, no COM.
#pragma once

#include "AacStream.h"
#include "DescribedFraming.h"
#include "LoasAccessUnits.h"
#include "Mp4aLatmAssembler.h"
#include "Mpeg4GenericAssembler.h"

#include <memory>

class RtpAacUnits {
public:
    // described: of kind RtpAacGeneric or RtpAacLatm.
    explicit RtpAacUnits(const DescribedFraming& described);
    RtpAacUnits(const RtpAacUnits&) = delete;
    RtpAacUnits& operator=(const RtpAacUnits&) = delete;
    // False when the assembler could not be made; nothing else may then be called.
    bool IsReady() const;

    // One RTP packet of the described payload type: false, nothing taken, when the assembler
    // refuses it (out of sequence, broken). Units() are then the units it completes.
    bool Push(const Datagram& datagram);
    const AccessUnitList& Units() const;
    // The stream once its config is known: Played with stream filled; Waiting while a LATM
    // stream's config has not come in band; Refused (refusal: why, or nullptr) for a config
    // that is not played.
    LatmStart Stream(AacStream* stream, const char** refusal) const;
    void Reset();

private:
    std::unique_ptr<Mpeg4GenericAssembler> generic;
    std::unique_ptr<Mp4aLatmAssembler> latm;
    AacAudioConfig describedConfig;
};
