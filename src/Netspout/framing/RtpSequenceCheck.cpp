// The sequence rule of RTP's reference receiver.
#include "RtpSequenceCheck.h"

void RtpSequenceCheck::Reset() {
    started = false;
    suspect = false;
    lost = 0;
}

void RtpSequenceCheck::StartAt(std::uint16_t sequence) {
    started = true;
    highest = sequence;
    suspect = false;
    lost = 0;
}

RtpSequenceVerdict RtpSequenceCheck::Admit(std::uint16_t sequence) {
    if (!started) {
        StartAt(sequence);
        return RtpSequenceVerdict::Next;
    }
    // Unsigned 16-bit differences: the same across the counter's wrap.
    const std::uint16_t ahead = static_cast<std::uint16_t>(sequence - highest);
    const std::uint16_t behind = static_cast<std::uint16_t>(highest - sequence);
    const bool proves = suspect && sequence == restartProof;
    // Only the packet right after a bad one can prove it.
    suspect = false;
    if (ahead == 0)
        return RtpSequenceVerdict::Duplicate;
    if (ahead < MaxDropout) {
        lost += ahead - 1;
        highest = sequence;
        return RtpSequenceVerdict::Next;
    }
    if (behind < MaxMisorder)
        return RtpSequenceVerdict::Late;
    if (proves) {
        StartAt(sequence);
        return RtpSequenceVerdict::Restarted;
    }
    suspect = true;
    restartProof = static_cast<std::uint16_t>(sequence + 1);
    return RtpSequenceVerdict::Bad;
}
