// Whether an RTP packet of a fragmented unit follows the one before it: admitted in sequence
// (RtpSequenceCheck) and with no packet lost between them, so that a unit under way may go on.
#pragma once

#include "RtpSequenceCheck.h"

#include <cstdint>

enum class RtpArrival {
    Dropped, // a duplicate, a late packet or a stray: not taken
    Follows, // the next packet
    Broken,  // taken, but packets were lost before it or the numbering started over
};

class RtpContinuity {
public:
    RtpArrival Admit(std::uint16_t number) {
        const long lostBefore = sequence.Lost();
        const RtpSequenceVerdict verdict = sequence.Admit(number);
        if (!IsInSequence(verdict))
            return RtpArrival::Dropped;
        const bool follows =
            started && verdict == RtpSequenceVerdict::Next && sequence.Lost() == lostBefore;
        started = true;
        return follows ? RtpArrival::Follows : RtpArrival::Broken;
    }
    void Reset() {
        sequence.Reset();
        started = false;
    }
    long Lost() const { return sequence.Lost(); }

private:
    RtpSequenceCheck sequence;
    bool started = false;
};
