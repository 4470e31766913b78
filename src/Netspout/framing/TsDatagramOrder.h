// Puts datagrams of bare transport packets back in order by the continuity counter of the
// audio stream's PID: a datagram whose first audio packet follows the last one gone on goes on
// at once, the others wait until one follows or until the longest held has waited the hold;
// then the one nearest ahead goes on and the counter values skipped count as lost. One whose
// bytes are those of a datagram held or just gone on is a duplicate, and dropped. One that
// waited its hold and is half the counter's round or more ahead is taken as late (behind), and
// dropped, unless the one before was dropped so too (then the counter jumped).
//
// The counter has sixteen values and a datagram carries up to seven packets, so only datagrams
// about two apart can be told apart: enough for datagrams that overtake their neighbours (of
// two that follow, the one that came first goes on). Datagrams without a packet of the PID, or not
// cut at packet boundaries, or any while the PID is not known, go on as they come. Plain code on
// injected millisecond ticks, used as RtpReorderWindow is.
#pragma once

#include "Datagram.h"
#include "DatagramCopy.h"
#include "RtpReorderWindow.h"

#include <cstdint>

class TsDatagramOrder {
public:
    static constexpr int MaxHeld = 32;
    // Datagrams gone on whose bytes a duplicate is looked for in.
    static constexpr int RecentGone = 16;
    // A datagram that this many datagrams that came after it went on before is late, and
    // dropped: put back in order, at most the other datagrams of a burst go on before one.
    static constexpr int MaxOvertaken = 4;

    TsDatagramOrder() = default;
    TsDatagramOrder(const TsDatagramOrder&) = delete;
    TsDatagramOrder& operator=(const TsDatagramOrder&) = delete;

    void SetHoldMs(std::uint32_t ms) { holdMs = ms; }
    // The audio stream's PID, -1 while it is not known; another one starts the order over.
    void SetPid(int pid);

    // One datagram (not RTP) of the source origin, taken at now: held (copied) or passed on.
    void Push(const Datagram& datagram, std::uint64_t origin, std::uint32_t now);
    // The next datagram that may go on at now: true and *out, whose bytes stay valid until the
    // next Push or Reset (a datagram passed on as it came: while the pushed one's bytes do).
    bool Next(std::uint32_t now, OrderedDatagram* out);
    // Milliseconds from now until Next has a datagram to give without another one: 0 now, -1
    // while nothing is held.
    long WaitLimit(std::uint32_t now) const;
    // Forgets what is held and the counter; the counts stay.
    void Reset();

    long Lost() const { return lost; }
    long Reordered() const { return reordered; }
    long Duplicates() const { return duplicates; }

private:
    struct Held {
        bool used = false;
        std::uint32_t arrival = 0;
        std::uint64_t order = 0;
        std::uint64_t origin = 0;
        int firstCounter = 0;
        int lastCounter = 0;
        int steps = 0;
        std::uint32_t hash = 0;
        int overtaken = 0;
        DatagramCopy copy;
    };
    struct Reading {
        bool hasAudio;
        int firstCounter;
        int lastCounter;
        int steps;
    };

    Reading Read(const Datagram& datagram) const;
    bool IsDuplicate(std::uint32_t hash) const;

    int Following() const;
    int NearestAhead() const;
    // The held datagram that came first; heldCount above 0.
    int Oldest() const;
    bool GoOn(int index, OrderedDatagram* out);

    std::uint32_t holdMs = RtpReorderWindow::MaxHoldMs;
    int pid = -1;

    // A datagram passed on as it came, until Next gives it.
    bool hasDirect = false;
    OrderedDatagram direct = {};

    Held held[MaxHeld];
    int heldCount = 0;
    std::uint64_t arrivals = 0;
    std::uint64_t latestGone = 0;
    bool anyGone = false;
    // The counter value the next datagram's first audio packet has, once one has gone on.
    bool started = false;
    int expected = 0;
    // The last datagram that waited its hold was dropped as late.
    bool lateBefore = false;
    std::uint32_t goneHashes[RecentGone] = {};
    int goneCount = 0;

    long lost = 0;
    long reordered = 0;
    long duplicates = 0;
};
