// Feeding a run of datagrams to one stream intake, as a sender makes them: detection first,
// then what each datagram gives. Plain code on bytes, no COM.
#pragma once

#include "Datagrams.h"

#include "StreamIntake.h"
#include "support/AsDatagram.h"

#include <string>
#include <vector>

namespace netspout_test {

// The stream's bytes that detection hands on, joined.
inline Bytes Pieces(const StreamIntake& intake) {
    Bytes out;
    for (int i = 0; i < intake.PieceCount(); ++i)
        out.insert(out.end(), intake.PieceData(i), intake.PieceData(i) + intake.PieceLength(i));
    return out;
}

// A datagram stream as a sender makes it, fed to one intake: detection first, then what each
// datagram gives. The audio handed on, joined, and the framing found.
struct Fed {
    bool detected = false;
    StreamFraming framing = StreamFraming::Raw;
    Bytes audio;
    std::string refusal;
    std::string service;
};

inline Fed Feed(StreamIntake& intake, const std::vector<Bytes>& datagrams) {
    Fed fed;
    for (const Bytes& d : datagrams) {
        if (!fed.detected) {
            fed.detected = intake.Detect(AsDatagram(d));
            if (fed.detected) {
                fed.framing = intake.Framing();
                fed.audio = Pieces(intake);
            }
            continue;
        }
        const BYTE* bytes = nullptr;
        int length = 0;
        if (intake.Payload(AsDatagram(d), &bytes, &length))
            fed.audio.insert(fed.audio.end(), bytes, bytes + length);
    }
    fed.refusal = intake.Refusal();
    fed.service = intake.ServiceName();
    return fed;
}

} // namespace netspout_test
