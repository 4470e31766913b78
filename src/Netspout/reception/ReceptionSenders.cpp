// The reception's one sender and what its status tells of the others: the lock onto the sender
// that revealed the stream, the foreign datagrams, and why datagrams that revealed nothing are
// not played.
#include "Reception.h"

#include "RtpHeader.h"
#include "StreamIntake.h"

#include <cstdio>
#include <cstring>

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

void CopyText(char* to, int size, const char* from) {
    std::snprintf(to, static_cast<size_t>(size), "%s", from);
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
        CAutoLock held(&statusLock);
        ++foreignCount;
        FormatSender(id, foreignText, sizeof foreignText);
        return false;
    }
    // Moved: the new sender's RTP numbering is its own.
    if (id.hasSsrc)
        intake.FollowSender(sequence);
    CAutoLock held(&statusLock);
    FormatSender(id, lockedText, sizeof lockedText);
    return true;
}

void Reception::LockSenderOrNoteRefusal(SenderId id, const BYTE* data, int n, DWORD now,
                                        const StreamIntake& intake) {
    if (streamDetected) {
        ReadSsrc(data, n, intake.Framing(), &id, nullptr);
        senderRule.Lock(id, now);
        CAutoLock held(&statusLock);
        FormatSender(id, lockedText, sizeof lockedText);
        undetectedCount = 0;
        framingRefusal[0] = '\0';
        return;
    }
    CAutoLock held(&statusLock);
    ++undetectedCount;
    FormatSender(id, undetectedSender, sizeof undetectedSender);
    const char* found = intake.Refusal();
    CopyText(framingRefusal, sizeof framingRefusal, found ? found : "");
}

bool Reception::Refusal(char* text, int size) const {
    if (!text || size <= 0)
        return false;
    text[0] = '\0';
    CAutoLock held(&statusLock);
    if (streamDetected || undetectedCount == 0)
        return false;
    const char* datagrams = undetectedCount == 1 ? "datagram" : "datagrams";
    if (framingRefusal[0] != '\0')
        std::snprintf(text, static_cast<size_t>(size), "received %d %s from %s: %s",
                      undetectedCount, datagrams, undetectedSender, framingRefusal);
    else
        std::snprintf(text, static_cast<size_t>(size), "received %d %s from %s, not MPEG audio",
                      undetectedCount, datagrams, undetectedSender);
    return true;
}
