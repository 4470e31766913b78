// The reception's one sender: the lock onto the sender that revealed the stream, and what the
// status board is told of the others (their foreign datagrams) and of datagrams that revealed
// nothing.
#include "Reception.h"

#include "Datagram.h"
#include "StreamIntake.h"

namespace {

// An RTP stream's own packets carry its SSRC; its control packets do not (they match on the
// address alone).
void ReadSsrc(const Datagram& datagram, StreamFraming framing, SenderId* id) {
    if (framing != StreamFraming::Rtp || !datagram.IsRtpMedia())
        return;
    id->hasSsrc = true;
    id->ssrc = datagram.rtp.ssrc;
}

} // namespace

bool Reception::PassesSenderRule(const SenderId& arrived, const Datagram& datagram, DWORD now,
                                 StreamIntake& intake) {
    // Before detection every sender goes to the search; the one that reveals the stream is
    // locked by LockSenderOrNoteRefusal.
    if (!senderRule.IsLocked())
        return true;
    SenderId id = arrived;
    ReadSsrc(datagram, intake.Framing(), &id);
    const int seconds = watchdogSeconds > 0 ? watchdogSeconds.load() : DefaultWatchdogSeconds;
    const OneSenderRule::Verdict verdict =
        senderRule.Judge(id, now, static_cast<std::uint32_t>(seconds) * 1000u);
    if (verdict == OneSenderRule::Verdict::Own)
        return true;
    if (verdict == OneSenderRule::Verdict::Foreign) {
        board.NoteForeign(id);
        return false;
    }
    // Moved: the new sender's RTP numbering is its own.
    if (id.hasSsrc)
        intake.FollowSender();
    board.NotePlayed(id);
    return true;
}

void Reception::LockSenderOrNoteRefusal(SenderId id, const Datagram& datagram, DWORD now,
                                        const StreamIntake& intake) {
    if (streamDetected) {
        ReadSsrc(datagram, intake.Framing(), &id);
        senderRule.Lock(id, now);
        board.NoteDetectedBy(id);
        return;
    }
    board.NoteUndetected(id, intake.Refusal());
}
