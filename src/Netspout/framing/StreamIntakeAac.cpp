// What the stream's intake does with AAC: the stream of a confirmed ADTS header or LOAS element,
// the units of a LATM stream and of RTP AAC as pieces.
#include "StreamIntake.h"

#include <cstring>

bool StreamIntake::FoundAdts(const std::uint8_t* at) {
    AacStream found;
    if (!AdtsStream(at, &found) || !IsPlayableAac(found.config))
        return false;
    std::memset(header, 0, sizeof header);
    aac = found;
    aacDetected = true;
    return true;
}

StreamIntake::Outcome StreamIntake::TakeLoas(int i) {
    const std::uint8_t* at = window.get() + i;
    LatmMuxConfig config;
    const char* why = nullptr;
    switch (ReadLatmStart(at + LoasHeaderSize, LoasElementLength(at), &config, &why)) {
    case LatmStart::Waiting:
        return Undecided;
    case LatmStart::Refused:
        if (why)
            Refuse(why);
        return NotOurs;
    case LatmStart::Played:
        break;
    }
    AacStream found;
    found.carriage = AacCarriage::Raw;
    found.config = config.audio;
    found.configLength =
        config.configLength < AacStream::MaxConfig ? config.configLength : AacStream::MaxConfig;
    std::memcpy(found.configBytes, config.config, found.configLength);
    std::memset(header, 0, sizeof header);
    aac = found;
    aacDetected = true;
    // The window holds the stream's bytes from the element on, datagram after datagram.
    loas->Reset();
    loas->Push(at, windowLength - i);
    UnitsAsPieces();
    return Detected;
}

void StreamIntake::UnitsAsPieces() {
    pieceCount = 0;
    for (int u = 0; u < loas->UnitCount(); ++u)
        AddPiece(loas->UnitData(u), loas->UnitLength(u));
}

bool StreamIntake::DetectRtpAac(const Datagram& datagram) {
    if (!rtpAac->Push(datagram) || rtpAac->Units().Count() == 0)
        return false;
    AacStream found;
    const char* why = nullptr;
    switch (rtpAac->Stream(&found, &why)) {
    case LatmStart::Waiting:
        return false;
    case LatmStart::Refused:
        Refuse(why ? why : "RTP AAC: a profile other than AAC-LC, HE-AAC or HE-AAC v2");
        return false;
    case LatmStart::Played:
        break;
    }
    ClearWindow();
    std::memset(header, 0, sizeof header);
    aac = found;
    aacDetected = true;
    framing = StreamFraming::RtpAac;
    rtpPayloadType = datagram.rtp.payloadType;
    refusal[0] = '\0';
    const AccessUnitList& units = rtpAac->Units();
    for (int i = 0; i < units.Count(); ++i)
        AddPiece(units.Data(i), units.Length(i));
    return true;
}

bool StreamIntake::RtpAacPayload(const Datagram& datagram, const std::uint8_t** bytes,
                                 int* length) {
    pieceCount = 0;
    if (!datagram.IsRtpMedia() || datagram.rtp.payloadType != rtpPayloadType ||
        !rtpAac->Push(datagram))
        return false;
    const AccessUnitList& units = rtpAac->Units();
    for (int i = 0; i < units.Count(); ++i)
        AddPiece(units.Data(i), units.Length(i));
    // The units lie one after another.
    *bytes = units.Count() > 0 ? units.Data(0) : datagram.RtpPayload();
    *length = units.Count() > 0 ? static_cast<int>(units.Data(units.Count() - 1) +
                                                   units.Length(units.Count() - 1) - units.Data(0))
                                : 0;
    return true;
}
