// The one-sender rule: who is the locked sender, and when another may take its place.
#include "OneSenderRule.h"

#include <cstdio>

void OneSenderRule::Lock(const SenderId& id, std::uint32_t now) {
    locked = true;
    sender = id;
    lastHeard = now;
}

bool OneSenderRule::Matches(const SenderId& id) const {
    if (id.address != sender.address || id.port != sender.port)
        return false;
    return !sender.hasSsrc || !id.hasSsrc || id.ssrc == sender.ssrc;
}

OneSenderRule::Verdict OneSenderRule::Judge(const SenderId& id, bool sameKind, std::uint32_t now) {
    if (!locked || Matches(id)) {
        lastHeard = now;
        return Verdict::Own;
    }
    // Unsigned difference: the same across the tick counter's wrap.
    if (!sameKind || now - lastHeard < SilenceMs)
        return Verdict::Foreign;
    Lock(id, now);
    return Verdict::Moved;
}

void FormatSender(const SenderId& id, char* text, int size) {
    if (!text || size <= 0)
        return;
    std::snprintf(text, static_cast<std::size_t>(size), "%u.%u.%u.%u:%u",
                  static_cast<unsigned>(id.address >> 24),
                  static_cast<unsigned>(id.address >> 16 & 255),
                  static_cast<unsigned>(id.address >> 8 & 255),
                  static_cast<unsigned>(id.address & 255), static_cast<unsigned>(id.port));
}
