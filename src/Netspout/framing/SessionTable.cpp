// Keeping, refreshing and dropping announced sessions.
#include "SessionTable.h"

#include "DescribedStream.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

bool SameOrigin(const AnnouncedSession& s, const SapPacket& p) {
    return s.ip6 == p.ip6 && std::memcmp(s.origin, p.origin, p.ip6 ? 16 : 4) == 0;
}

// Where the first audio line of the description is sent, as text.
void Summarise(const Sdp::Description& d, AnnouncedSession& s) {
    s.address[0] = '\0';
    s.codec[0] = '\0';
    for (int i = 0; i < d.mediaCount; ++i) {
        const Sdp::Media& m = d.media[i];
        if (!m.audio && i + 1 < d.mediaCount)
            continue;
        const Sdp::Connection& c = m.connection.present ? m.connection : d.connection;
        if (c.ip6)
            std::snprintf(s.address, sizeof s.address, "[%s]:%d", c.text, m.port);
        else
            std::snprintf(s.address, sizeof s.address, "%s:%d", c.present ? c.text : "?", m.port);
        DescribeCodec(m, s.codec, sizeof s.codec);
        return;
    }
}

} // namespace

SessionTable::SessionTable()
    : sessions(new (std::nothrow) AnnouncedSession[MaxSessions]),
      scratch(new (std::nothrow) Sdp::Description),
      inflated(new (std::nothrow) std::uint8_t[SapMaxDescription]) {}

int SessionTable::Find(const SapPacket& packet, const Sdp::Description& description) const {
    for (int i = 0; i < count; ++i) {
        const AnnouncedSession& s = sessions[i];
        if (!SameOrigin(s, packet) || s.hash != packet.hash)
            continue;
        // A hash of 0 identifies nothing: the origin line does.
        if (packet.hash == 0 && std::strcmp(s.originLine, description.origin) != 0)
            continue;
        return i;
    }
    return -1;
}

void SessionTable::Keep(AnnouncedSession& s, const SapPacket& packet, const Sdp::Description& d,
                        std::uint32_t nowMs) {
    s.ip6 = packet.ip6;
    std::memcpy(s.origin, packet.origin, sizeof s.origin);
    s.hash = packet.hash;
    std::memcpy(s.name, d.name, sizeof s.name);
    std::memcpy(s.originLine, d.origin, sizeof s.originLine);
    Summarise(d, s);
    std::memcpy(s.description, packet.description, packet.length);
    s.length = packet.length;
    s.lastHeardMs = nowMs;
}

void SessionTable::Remove(int i) {
    for (int k = i; k + 1 < count; ++k)
        sessions[k] = sessions[k + 1];
    --count;
}

SapVerdict SessionTable::Take(const std::uint8_t* datagram, int n, std::uint32_t nowMs) {
    SapPacket packet;
    const SapVerdict verdict = ReadSapPacket(datagram, n, inflated.get(), &packet);
    if (verdict == SapVerdict::Encrypted) {
        ++ignored;
        return verdict;
    }
    if (verdict == SapVerdict::Malformed || verdict == SapVerdict::Oversized) {
        ++refused;
        return verdict;
    }
    char why[128];
    Sdp::Description& description = *scratch;
    // A deletion may carry only its origin line: it is matched on the header's identity.
    if (!Sdp::Parse(packet.description, packet.length, &description, why, sizeof why)) {
        if (verdict != SapVerdict::Deletion) {
            ++refused;
            return SapVerdict::Malformed;
        }
        description = Sdp::Description();
    }
    const int at = Find(packet, description);
    if (verdict == SapVerdict::Deletion) {
        if (at >= 0)
            Remove(at);
        return verdict;
    }
    if (at >= 0) {
        AnnouncedSession& s = sessions[at];
        s.intervalMs = nowMs - s.lastHeardMs;
        Keep(s, packet, description, nowMs);
        return verdict;
    }
    if (count == MaxSessions) {
        ++refused;
        return SapVerdict::Oversized;
    }
    AnnouncedSession& s = sessions[count++];
    s = AnnouncedSession();
    Keep(s, packet, description, nowMs);
    return verdict;
}

void SessionTable::Expire(std::uint32_t nowMs) {
    for (int i = 0; i < count;) {
        const AnnouncedSession& s = sessions[i];
        // Within half the clock's range, so that a wrapped clock still counts forward.
        const std::uint64_t tenIntervals = 10ull * s.intervalMs;
        std::uint64_t timeout = tenIntervals > MinTimeoutMs ? tenIntervals : MinTimeoutMs;
        if (timeout > MaxTimeoutMs)
            timeout = MaxTimeoutMs;
        if (nowMs - s.lastHeardMs > timeout)
            Remove(i);
        else
            ++i;
    }
}

const AnnouncedSession* SessionTable::Named(const char* name) const {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(sessions[i].name, name) == 0)
            return &sessions[i];
    return nullptr;
}
