// RTP's sequence numbers followed as RTP's reference receiver follows them: a forward jump of
// less than MaxDropout is the next packet (the numbers skipped were lost), a packet less than
// MaxMisorder behind the highest is late or a duplicate, and a number outside both is bad,
// believed only when the packet after it follows it (the source restarted its numbering), so
// that a lone stray packet is dropped and the stream goes on.
//
// The reference values assume about 50 packets a second; they are kept for 10 to 1000. The
// costs are lopsided: a gap longer than MaxDropout (3 s at 1000 packets a second) costs the
// one packet that the restart rule drops, a reordering deeper than MaxMisorder (0.1 s there)
// plays its packets out of order, while a wider late window (10 s at 10 packets a second) only
// matters for a restart on the same SSRC that lands just behind the old numbering (1 in 650).
// A new source is believed from its first packet: the sender rule and the stream's detection
// have already chosen it, and a wrong first number is undone by the restart rule one packet
// later.
#pragma once

#include <cstdint>

enum class RtpSequenceVerdict {
    Next,      // ahead of the highest, perhaps after a gap; or the first packet
    Restarted, // the second in a row of a new numbering: it starts over from this packet
    Duplicate, // the highest again
    Late,      // behind the highest within MaxMisorder: late, or a duplicate of an earlier one
    Bad,       // far from the numbering: a stray, or the first of a restarted numbering
};

// The verdicts whose packet goes on to the stream (a late one is dropped: no reorder window
// takes it yet).
inline bool IsInSequence(RtpSequenceVerdict verdict) {
    return verdict == RtpSequenceVerdict::Next || verdict == RtpSequenceVerdict::Restarted;
}

class RtpSequenceCheck {
public:
    static constexpr std::uint16_t MaxDropout = 3000;
    static constexpr std::uint16_t MaxMisorder = 100;

    RtpSequenceVerdict Admit(std::uint16_t sequence);
    // A new source: its first packet is taken as it comes.
    void Reset();
    // The packets that forward jumps skipped since the last Reset or restart.
    long Lost() const { return lost; }

private:
    void StartAt(std::uint16_t sequence);

    bool started = false;
    std::uint16_t highest = 0;
    // The number that would prove the last packet's bad number a restart.
    bool suspect = false;
    std::uint16_t restartProof = 0;
    long lost = 0;
};
