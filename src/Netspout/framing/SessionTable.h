// The sessions that SAP announcements describe, as a session directory keeps them: each with
// its name, origin, where and in what it is sent, and its last announcement; dropped after its
// deletion (matched on its origin and message identifier hash) or once it has not been
// announced for ten times its interval or an hour, whichever is longer. Plain code on an
// injected clock (milliseconds that may wrap). Bounded: at most MaxSessions are kept, and what
// is refused leaves only a count.
#pragma once

#include "SapPacket.h"
#include "SessionDescription.h"

#include <cstdint>
#include <memory>

struct AnnouncedSession {
    bool ip6 = false;
    std::uint8_t origin[16] = {};
    std::uint16_t hash = 0;
    char name[Sdp::MaxText] = {};
    char originLine[Sdp::MaxText] = {};
    // Where and in what, for a listing: "234.5.6.7:5004" and "MPA".
    char address[80] = {};
    char codec[Sdp::MaxEncodingName] = {};
    std::uint8_t description[SapMaxDescription] = {};
    int length = 0;
    std::uint32_t lastHeardMs = 0;
    std::uint32_t intervalMs = 0; // between its last two announcements; 0 before a second one
};

class SessionTable {
public:
    static constexpr int MaxSessions = 256;
    static constexpr std::uint32_t MinTimeoutMs = 3600u * 1000u;
    static constexpr std::uint32_t MaxTimeoutMs = 0x7FFFFFFFu;

    SessionTable();
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;
    bool IsReady() const { return sessions && scratch && inflated; }

    // One datagram received at nowMs.
    SapVerdict Take(const std::uint8_t* datagram, int n, std::uint32_t nowMs);
    // Drops the sessions whose time ran out by nowMs.
    void Expire(std::uint32_t nowMs);

    int Count() const { return count; }
    const AnnouncedSession& At(int i) const { return sessions[i]; }
    // The first session (in the order first heard) whose s= is name; null when none is.
    const AnnouncedSession* Named(const char* name) const;

    // Packets refused (malformed, oversized, a description that does not parse, or a new
    // session once the table is full) and ignored (encrypted).
    long Refused() const { return refused; }
    long Ignored() const { return ignored; }

private:
    int Find(const SapPacket& packet, const Sdp::Description& description) const;
    void Keep(AnnouncedSession& session, const SapPacket& packet,
              const Sdp::Description& description, std::uint32_t nowMs);
    void Remove(int i);

    std::unique_ptr<AnnouncedSession[]> sessions;
    int count = 0;
    std::unique_ptr<Sdp::Description> scratch;
    std::unique_ptr<std::uint8_t[]> inflated;
    long refused = 0;
    long ignored = 0;
};
