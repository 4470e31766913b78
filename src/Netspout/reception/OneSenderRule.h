// The one sender a reception plays: the source address and port (and the RTP stream's SSRC)
// of the datagram that revealed the stream. Others' datagrams are foreign while it sends; once
// it has been silent for a second (longer for a stream of a datagram or two a second), the next
// sender of the same kind of stream takes its place: a restarted sender comes back on a new
// port or with a new SSRC, and plays on after that second. Plain C++ on millisecond ticks
// (GetTickCount's, which wrap), so tests drive it with made-up times. The worker alone uses it.
#pragma once

#include "IpAddress.h"

#include <cstdint>

struct SenderId {
    IpAddress address;
    std::uint16_t port = 0;
    // RTP packets name their stream: two streams from one socket are two senders. A datagram
    // without one (an RTCP packet, or any datagram of a plain stream) matches on its address.
    bool hasSsrc = false;
    std::uint32_t ssrc = 0;
};

class OneSenderRule {
public:
    enum class Verdict { Own, Foreign, Moved };

    // The silence after which another sender may take the place: longer than a live stream's
    // gaps on a jittery network, and short enough that the queue's stream time rides out a
    // restart. A sparse stream's is SpacingsSilent times its datagrams' usual spacing (so at
    // most SpacingsSilent seconds: a gap longer than SilenceMs counts as a pause, not a pace).
    static constexpr std::uint32_t SilenceMs = 1000;
    static constexpr std::uint32_t SpacingsSilent = 3;

    bool IsLocked() const { return locked; }
    const SenderId& Sender() const { return sender; }
    // Locks onto id, heard at now.
    void Lock(const SenderId& id, std::uint32_t now);
    // One datagram of id at now: the locked sender's (Own), another's (Foreign), or another's
    // of the played kind of stream (sameKind) after the locked one was silent for Silence()
    // (Moved: id is locked from now on). Own when nothing is locked.
    Verdict Judge(const SenderId& id, bool sameKind, std::uint32_t now);

    // The silence that frees the locked sender's place now.
    std::uint32_t Silence() const;

private:
    bool Matches(const SenderId& id) const;
    void Heard(std::uint32_t now);

    bool locked = false;
    SenderId sender;
    std::uint32_t lastHeard = 0;
    // The locked sender's spacing of datagrams, a running average in 1/8 ms of gaps cut at
    // SilenceMs (a longer one is a pause, not the stream's pace); 0 until a gap was seen.
    std::uint32_t spacingEighths = 0;
};

// "A.B.C.D:port" or "[v6]:port" of id into text (cut to size; endpointTextSize holds any).
void FormatSender(const SenderId& id, char* text, int size);
