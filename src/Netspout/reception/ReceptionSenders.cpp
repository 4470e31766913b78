// The reception's one sender: the lock onto the sender that revealed the stream, and what the
// status board is told of the others (their foreign datagrams) and of datagrams that revealed
// nothing.
#include "Reception.h"

#include "RtpHeader.h"
#include "StreamIntake.h"

namespace {

// An RTP stream's own packets carry its SSRC; its control packets do not (they match on the
// address alone).
void ReadSsrc(const BYTE* data, int n, StreamFraming framing, SenderId* id, WORD* sequence) {
    RtpHeader header;
    if (framing != StreamFraming::Rtp || !ParseRtpHeader(data, n, &header) ||
        IsRtcpPayloadType(header.payloadType))
        return;
    id->hasSsrc = true;
    id->ssrc = header.ssrc;
    if (sequence)
        *sequence = header.sequence;
}

} // namespace

bool Reception::PassesSenderRule(const SenderId& arrived, const BYTE* data, int n, DWORD now,
                                 StreamIntake& intake) {
    // Before detection every sender goes to the search; the one that reveals the stream is
    // locked by LockSenderOrNoteRefusal.
    if (!senderRule.IsLocked())
        return true;
    SenderId id = arrived;
    WORD sequence = 0;
    ReadSsrc(data, n, intake.Framing(), &id, &sequence);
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
        intake.FollowSender(sequence);
    board.NotePlayed(id);
    return true;
}

void Reception::LockSenderOrNoteRefusal(SenderId id, const BYTE* data, int n, DWORD now,
                                        const StreamIntake& intake) {
    if (streamDetected) {
        ReadSsrc(data, n, intake.Framing(), &id, nullptr);
        senderRule.Lock(id, now);
        board.NoteDetectedBy(id);
        return;
    }
    board.NoteUndetected(id, intake.Refusal());
}
