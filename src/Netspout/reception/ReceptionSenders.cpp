// The reception's one sender and what its status tells of the others: the lock onto the sender
// that revealed the stream, the foreign datagrams, and why datagrams that revealed nothing are
// not played.
#include "Reception.h"

#include "Datagram.h"
#include "StreamIntake.h"

#include <cstdio>
#include <cstring>

namespace {

// An RTP stream's own packets carry its SSRC; its control packets do not (they match on the
// address alone).
void ReadSsrc(const Datagram& datagram, StreamFraming framing, SenderId* id) {
    if (framing != StreamFraming::Rtp || !datagram.IsRtpMedia())
        return;
    id->hasSsrc = true;
    id->ssrc = datagram.rtp.ssrc;
}

void CopyText(char* to, int size, const char* from) {
    std::snprintf(to, static_cast<size_t>(size), "%s", from);
}

} // namespace

bool Reception::TakeSender(const SenderId& arrived, const Datagram& datagram, DWORD now,
                           StreamIntake& intake) {
    // Before detection every sender goes to the search; the one that reveals the stream is
    // locked by NoteSearch.
    if (!senderLock.IsLocked())
        return true;
    SenderId id = arrived;
    ReadSsrc(datagram, intake.Framing(), &id);
    const int seconds = watchdogSeconds > 0 ? watchdogSeconds.load() : DefaultWatchdogSeconds;
    const SenderLock::Verdict verdict =
        senderLock.Judge(id, now, static_cast<std::uint32_t>(seconds) * 1000u);
    if (verdict == SenderLock::Verdict::Own)
        return true;
    if (verdict == SenderLock::Verdict::Foreign) {
        CAutoLock held(&statusLock);
        ++foreignCount;
        FormatSender(id, foreignText, sizeof foreignText);
        return false;
    }
    // Moved: the new sender's RTP numbering is its own.
    if (id.hasSsrc)
        intake.FollowSender();
    CAutoLock held(&statusLock);
    FormatSender(id, lockedText, sizeof lockedText);
    return true;
}

void Reception::NoteSearch(SenderId id, const Datagram& datagram, DWORD now,
                           const StreamIntake& intake) {
    if (streamDetected) {
        ReadSsrc(datagram, intake.Framing(), &id);
        senderLock.Lock(id, now);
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
