// The one-sender rule: who is the locked sender, and when another may take its place.
#include "OneSenderRule.h"

#include <algorithm>

void OneSenderRule::Lock(const SenderId& id, std::uint32_t now) {
    locked = true;
    sender = id;
    lastHeard = now;
    spacingEighths = 0;
}

void OneSenderRule::Heard(std::uint32_t now) {
    // Unsigned difference: the same across the tick counter's wrap.
    const std::uint32_t gap = std::min(now - lastHeard, SilenceMs);
    lastHeard = now;
    spacingEighths = spacingEighths == 0 ? 8 * gap : spacingEighths - spacingEighths / 8 + gap;
}

std::uint32_t OneSenderRule::Silence() const {
    return std::max(SilenceMs, SpacingsSilent * spacingEighths / 8);
}

bool OneSenderRule::Matches(const SenderId& id) const {
    if (!id.address.SameHost(sender.address) || id.port != sender.port)
        return false;
    return !sender.hasSsrc || !id.hasSsrc || id.ssrc == sender.ssrc;
}

OneSenderRule::Verdict OneSenderRule::Judge(const SenderId& id, bool sameKind, std::uint32_t now) {
    if (!locked)
        return Verdict::Own;
    if (Matches(id)) {
        Heard(now);
        return Verdict::Own;
    }
    if (!sameKind || now - lastHeard < Silence())
        return Verdict::Foreign;
    Lock(id, now);
    return Verdict::Moved;
}

void FormatSender(const SenderId& id, char* text, int size) {
    if (!text || size <= 0)
        return;
    FormatEndpoint(id.address, id.port, text, static_cast<std::size_t>(size));
}
