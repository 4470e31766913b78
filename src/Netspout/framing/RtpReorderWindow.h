// Puts the RTP packets of one source back in sequence order before the framings read them. A
// packet goes on as soon as every packet before it has gone on, or once it has waited the hold
// time: then the numbers still missing before it count as lost, and a packet of theirs that
// comes later is dropped. A duplicate of a packet held or gone on is dropped. The hold is what
// the playout latency pays for (HoldForLatency), and never less than two packets' spacing, so
// that a swap of two neighbours is always put right.
//
// A new source (another SSRC or origin) takes over once the packets held of the one before
// have gone on in order. A number far from the numbering (RtpSequenceCheck's MaxDropout ahead,
// MaxMisorder behind) is a stray and dropped, unless the next such packet follows it: then the
// source restarted its numbering, and the window starts over from that packet. The first
// source after a Reset is held a whole hold time from its first packet, so that a first packet
// overtaken by its successors still goes on first.
//
// Plain code on injected millisecond ticks (the same across the counter's wrap). Used per
// datagram: Push, then Next until it answers false; and Next again when WaitLimit's time has
// come without a datagram.
#pragma once

#include "Datagram.h"
#include "DatagramCopy.h"

#include <cstdint>
#include <memory>

// A datagram that a reorder step let go on, and the origin it was pushed with.
struct OrderedDatagram {
    Datagram datagram;
    std::uint64_t origin;
};

class RtpReorderWindow {
public:
    // The sequence numbers the window spans ahead of the next one to go on: a packet further
    // ahead (but within MaxDropout) makes the packets before it go on at once.
    static constexpr int Span = 256;
    static constexpr std::uint32_t MaxHoldMs = 500;

    // The hold a playout latency pays for: half of it, at most MaxHoldMs.
    static std::uint32_t HoldForLatency(int latencyMs);

    RtpReorderWindow();
    RtpReorderWindow(const RtpReorderWindow&) = delete;
    RtpReorderWindow& operator=(const RtpReorderWindow&) = delete;

    // False when the slots could not be allocated; nothing else may then be called.
    bool IsReady() const { return slots != nullptr; }

    // The longest a packet waits for the ones before it, in milliseconds.
    void SetHoldMs(std::uint32_t ms) { holdMs = ms; }
    // The hold in effect: the one set, or two packets' spacing when that is longer.
    std::uint32_t HoldMs() const;

    // One RTP packet (Datagram::IsRtpMedia) of the source origin, taken at now; its bytes are
    // copied. origin tells sources apart beyond their SSRC (the sender's address and port).
    void Push(const Datagram& datagram, std::uint64_t origin, std::uint32_t now);
    // A packet of the current source rebuilt from redundancy: taken as Push takes it when its
    // number is still awaited (IsAwaited), and counted as recovered.
    void PushRecovered(const Datagram& datagram, std::uint32_t now);
    // The current source's packet of this number is missing, and would still be taken.
    bool IsAwaited(std::uint16_t sequence) const;

    // The next packet that may go on at now, in order: true and *out, whose bytes stay valid
    // until the next Push, PushRecovered or Reset.
    bool Next(std::uint32_t now, OrderedDatagram* out);
    // Milliseconds from now until Next has a packet to give without another datagram: 0 now,
    // -1 while nothing is held.
    long WaitLimit(std::uint32_t now) const;

    // Forgets every packet held and the numbering, as if no packet had come; the counts stay.
    void Reset();

    // Numbers never let go on (their packets did not come within the hold), packets that came
    // after one numbered above them, duplicates dropped, and packets taken by PushRecovered.
    long Lost() const { return lost; }
    long Reordered() const { return reordered; }
    long Duplicates() const { return duplicates; }
    long Recovered() const { return recovered; }

private:
    enum class SlotState : std::uint8_t { Empty, Held, Gone, Skipped };
    struct Slot {
        SlotState state = SlotState::Empty;
        std::uint16_t sequence = 0;
        std::uint32_t arrival = 0;
        std::uint64_t origin = 0;
        RtpHeader rtp = {};
        DatagramCopy copy;
    };
    enum class Pending { None, NewSource, Restart, Jump };

    Slot& SlotOf(std::uint16_t sequence) const { return slots[sequence % Span]; }
    void Start(const Datagram& datagram, std::uint64_t from, std::uint32_t now, bool holdFirst);
    void NoteSpacing(std::uint32_t now);
    // A packet of the current source: held, or counted and dropped (arrived: it came from the
    // network, so it counts as reordered or duplicate). False when it was not taken.
    bool Place(const Datagram& datagram, std::uint32_t now, bool arrived);
    bool Hold(const Datagram& datagram, std::uint32_t now, bool arrived);
    void Keep(const Datagram& datagram, std::uint64_t from, std::uint32_t now, Pending why);
    // The packet numbered next goes on (true, *out), or when skip its number is given up.
    bool GoOnOrSkip(OrderedDatagram* out, bool skip);
    bool ResolvePending(OrderedDatagram* out);
    // The arrival of the packet held longest; heldCount above 0.
    std::uint32_t OldestArrival() const;

    std::unique_ptr<Slot[]> slots;
    std::uint32_t holdMs = MaxHoldMs;

    // The current source and its numbering: next is the number to go on next, highest the
    // highest taken; settled once the first packet's hold has passed.
    bool started = false;
    std::uint32_t ssrc = 0;
    std::uint64_t origin = 0;
    std::uint16_t next = 0;
    std::uint16_t highest = 0;
    bool settled = false;
    std::uint32_t firstArrival = 0;
    int heldCount = 0;
    // Whether a packet went on since the Reset: only the first source waits at its start.
    bool anyGone = false;

    // A stray number, and the number that would prove it a restart.
    bool suspect = false;
    std::uint16_t restartProof = 0;

    // A packet that cannot be placed until the held ones have gone on: the first of a new
    // source, the proof of a restart, or one beyond the span.
    Pending pending = Pending::None;
    Slot pendingSlot;

    // The mean spacing of the source's packets, from their arrivals.
    bool spacingKnown = false;
    std::uint32_t lastArrival = 0;
    std::uint32_t spacingMs = 0;

    long lost = 0;
    long reordered = 0;
    long duplicates = 0;
    long recovered = 0;
};
