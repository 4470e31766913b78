// The one sender a reception plays: the source address and port (and the RTP stream's SSRC)
// of the datagram that revealed the stream. Others' datagrams are foreign; when the locked
// sender has been silent for the given time, the next sender takes its place. Plain C++ on
// millisecond ticks (GetTickCount's, which wrap), so tests drive it with made-up times. The
// worker alone uses it.
#pragma once

#include <cstdint>

struct SenderId {
    std::uint32_t address = 0; // host order
    std::uint16_t port = 0;
    // RTP packets name their stream: two streams from one socket are two senders. A datagram
    // without one (an RTCP packet, or any datagram of a plain stream) matches on its address.
    bool hasSsrc = false;
    std::uint32_t ssrc = 0;
};

class OneSenderRule {
public:
    enum class Verdict { Own, Foreign, Moved };

    bool IsLocked() const { return locked; }
    const SenderId& Sender() const { return sender; }
    // Locks onto id, heard at now.
    void Lock(const SenderId& id, std::uint32_t now);
    // One datagram of id at now: the locked sender's (Own), another's (Foreign), or another's
    // after the locked one was silent for silenceMs (Moved: id is locked from now on). Own
    // when nothing is locked.
    Verdict Judge(const SenderId& id, std::uint32_t now, std::uint32_t silenceMs);

private:
    bool Matches(const SenderId& id) const;

    bool locked = false;
    SenderId sender;
    std::uint32_t lastHeard = 0;
};

// "A.B.C.D:port" of id into text (at least 22 bytes).
void FormatSender(const SenderId& id, char* text, int size);
