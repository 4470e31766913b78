// The reception's one sender: the lock onto the sender that revealed the stream, and what the
// status board is told of the others (their foreign datagrams) and of datagrams that revealed
// nothing.
#include "Reception.h"

#include "Datagram.h"
#include "StreamIntake.h"

namespace {

// An RTP stream's own packets carry its SSRC (MPEG audio's and a transport stream's alike);
// its control packets do not (they match on the address alone).
void ReadSsrc(const Datagram& datagram, StreamFraming framing, SenderId* id) {
    const bool rtp = framing == StreamFraming::Rtp ||
                     framing == StreamFraming::RtpTransportStream ||
                     framing == StreamFraming::RtpPcm || framing == StreamFraming::RtpAac;
    if (!rtp || !datagram.IsRtpMedia())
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
    const OneSenderRule::Verdict verdict = senderRule.Judge(id, intake.FitsFraming(datagram), now);
    if (verdict == OneSenderRule::Verdict::Own)
        return true;
    if (verdict == OneSenderRule::Verdict::Foreign) {
        board.NoteForeign(id);
        return false;
    }
    // Moved: the new sender's numbering (a new SSRC of the same socket is a restart) and its
    // transport stream's tables are its own.
    intake.FollowSender();
    board.NotePlayed(id);
    return true;
}

void Reception::LockSenderOrNoteRefusal(SenderId id, const Datagram& datagram, DWORD now,
                                        const StreamIntake& intake, bool revealed) {
    if (revealed) {
        ReadSsrc(datagram, intake.Framing(), &id);
        senderRule.Lock(id, now);
        board.NoteDetectedBy(id);
        return;
    }
    board.NoteUndetected(id, intake.Refusal());
}
