// The reorder window's placing and letting go of RTP packets.
#include "RtpReorderWindow.h"

#include "RtpSequenceCheck.h"

#include <new>

namespace {

// Milliseconds from since to now, the same across the tick counter's wrap.
std::int32_t Elapsed(std::uint32_t now, std::uint32_t since) {
    return static_cast<std::int32_t>(now - since);
}

// The spacing is kept in sixteenths of a millisecond, so that a mean of 26.4 ms stays 26.4.
constexpr std::uint32_t SpacingScale = 16;
// A silence is no spacing: an arrival after it counts as this long a wait at most.
constexpr std::uint32_t LongestSpacingMs = RtpReorderWindow::MaxHoldMs / 2;

} // namespace

std::uint32_t RtpReorderWindow::HoldForLatency(int latencyMs) {
    if (latencyMs <= 0)
        return 0;
    const std::uint32_t half = static_cast<std::uint32_t>(latencyMs) / 2;
    return half < MaxHoldMs ? half : MaxHoldMs;
}

RtpReorderWindow::RtpReorderWindow() : slots(new (std::nothrow) Slot[Span]) {}

std::uint32_t RtpReorderWindow::HoldMs() const {
    const std::uint32_t twoPackets = spacingKnown ? 2 * spacingMs / SpacingScale : 0;
    return holdMs > twoPackets ? holdMs : twoPackets;
}

void RtpReorderWindow::Reset() {
    for (int i = 0; i < Span; ++i)
        slots[i].state = SlotState::Empty;
    started = false;
    settled = false;
    heldCount = 0;
    anyGone = false;
    suspect = false;
    pending = Pending::None;
    spacingKnown = false;
}

void RtpReorderWindow::Push(const Datagram& datagram, std::uint64_t from, std::uint32_t now) {
    // Next has not been called until false: what it still had to place keeps its turn.
    if (pending != Pending::None || !datagram.IsRtpMedia() || datagram.length > MaxDatagramSize)
        return;
    if (!started) {
        Start(datagram, from, now, !anyGone);
        return;
    }
    if (datagram.rtp.ssrc != ssrc || from != origin) {
        Keep(datagram, from, now, Pending::NewSource);
        return;
    }
    NoteSpacing(now);
    Place(datagram, now, true);
}

void RtpReorderWindow::PushRecovered(const Datagram& datagram, std::uint32_t now) {
    if (pending != Pending::None || !started || !datagram.IsRtpMedia() ||
        datagram.rtp.ssrc != ssrc || datagram.length > MaxDatagramSize ||
        !IsAwaited(datagram.rtp.sequence))
        return;
    if (Place(datagram, now, false))
        ++recovered;
}

bool RtpReorderWindow::IsAwaited(std::uint16_t sequence) const {
    if (!started || static_cast<std::uint16_t>(sequence - next) >= Span)
        return false;
    const Slot& slot = SlotOf(sequence);
    return slot.state != SlotState::Held || slot.sequence != sequence;
}

void RtpReorderWindow::Start(const Datagram& datagram, std::uint64_t from, std::uint32_t now,
                             bool holdFirst) {
    // The numbers the slots remember are the old source's: none may pass for this one's.
    for (int i = 0; i < Span; ++i)
        slots[i].state = SlotState::Empty;
    started = true;
    ssrc = datagram.rtp.ssrc;
    origin = from;
    next = highest = datagram.rtp.sequence;
    settled = !holdFirst;
    firstArrival = now;
    heldCount = 0;
    suspect = false;
    spacingKnown = false;
    lastArrival = now;
    spacingMs = 0;
    Place(datagram, now, true);
}

void RtpReorderWindow::NoteSpacing(std::uint32_t now) {
    std::uint32_t since = now - lastArrival;
    lastArrival = now;
    if (since > LongestSpacingMs)
        since = LongestSpacingMs;
    since *= SpacingScale;
    spacingMs = spacingKnown ? (7 * spacingMs + since) / 8 : since;
    spacingKnown = true;
}

bool RtpReorderWindow::Place(const Datagram& datagram, std::uint32_t now, bool arrived) {
    const std::uint16_t sequence = datagram.rtp.sequence;
    const std::uint16_t ahead = static_cast<std::uint16_t>(sequence - next);
    const std::uint16_t behind = static_cast<std::uint16_t>(next - sequence);
    if (ahead >= Span && behind <= RtpSequenceCheck::MaxMisorder && !settled &&
        static_cast<std::uint16_t>(highest - sequence) < Span) {
        // Before the first packet goes on, one numbered below it starts the stream instead.
        next = sequence;
        return Place(datagram, now, arrived);
    }
    if (ahead < Span)
        return Hold(datagram, now, arrived);
    if (behind <= RtpSequenceCheck::MaxMisorder) {
        // Its number went on, or was given up on once the packets after it had waited the
        // hold (then it was counted lost).
        const Slot& slot = SlotOf(sequence);
        if (arrived && slot.state == SlotState::Gone && slot.sequence == sequence)
            ++duplicates;
        return false;
    }
    if (ahead < RtpSequenceCheck::MaxDropout) {
        suspect = false;
        Keep(datagram, origin, now, Pending::Jump);
        return true;
    }
    if (suspect && sequence == restartProof) {
        suspect = false;
        Keep(datagram, origin, now, Pending::Restart);
        return true;
    }
    suspect = true;
    restartProof = static_cast<std::uint16_t>(sequence + 1);
    return false;
}

bool RtpReorderWindow::Hold(const Datagram& datagram, std::uint32_t now, bool arrived) {
    const std::uint16_t sequence = datagram.rtp.sequence;
    Slot& slot = SlotOf(sequence);
    if (slot.state == SlotState::Held && slot.sequence == sequence) {
        if (arrived)
            ++duplicates;
        return false;
    }
    if (!slot.copy.Assign(datagram.data, datagram.length))
        return false;
    suspect = false;
    if (static_cast<std::int16_t>(sequence - highest) < 0) {
        if (arrived)
            ++reordered;
    } else {
        highest = sequence;
    }
    slot.state = SlotState::Held;
    slot.sequence = sequence;
    slot.arrival = now;
    slot.origin = origin;
    slot.rtp = datagram.rtp;
    ++heldCount;
    return true;
}

void RtpReorderWindow::Keep(const Datagram& datagram, std::uint64_t from, std::uint32_t now,
                            Pending why) {
    if (!pendingSlot.copy.Assign(datagram.data, datagram.length))
        return;
    pendingSlot.origin = from;
    pendingSlot.arrival = now;
    pendingSlot.rtp = datagram.rtp;
    pending = why;
}

bool RtpReorderWindow::Next(std::uint32_t now, OrderedDatagram* out) {
    if (pending != Pending::None && ResolvePending(out))
        return true;
    if (heldCount == 0)
        return false;
    const std::int32_t hold = static_cast<std::int32_t>(HoldMs());
    if (!settled) {
        if (Elapsed(now, firstArrival) < hold)
            return false;
        settled = true;
    }
    // Once the longest held packet has waited the hold, the numbers missing before it are
    // given up on; at most a span of them, as every held packet lies within it.
    const bool overdue = Elapsed(now, OldestArrival()) >= hold;
    for (int i = 0; i <= Span; ++i) {
        if (GoOnOrSkip(out, overdue))
            return true;
        if (!overdue)
            return false;
    }
    return false;
}

bool RtpReorderWindow::GoOnOrSkip(OrderedDatagram* out, bool skip) {
    Slot& slot = SlotOf(next);
    if (slot.state == SlotState::Held && slot.sequence == next) {
        slot.state = SlotState::Gone;
        --heldCount;
        ++next;
        anyGone = true;
        out->datagram = {slot.copy.Data(), slot.copy.Length(), true, slot.rtp};
        out->origin = slot.origin;
        return true;
    }
    if (skip) {
        slot.state = SlotState::Skipped;
        slot.sequence = next;
        ++next;
        ++lost;
    }
    return false;
}

bool RtpReorderWindow::ResolvePending(OrderedDatagram* out) {
    const Datagram kept = {pendingSlot.copy.Data(), pendingSlot.copy.Length(), true,
                           pendingSlot.rtp};
    if (pending == Pending::Jump) {
        // The packets before the span that reaches the kept one go on now.
        while (static_cast<std::uint16_t>(kept.rtp.sequence - next) >= Span)
            if (GoOnOrSkip(out, true))
                return true;
        pending = Pending::None;
        Hold(kept, pendingSlot.arrival, true);
        return false;
    }
    // A new source, or a new numbering: the packets held of the one before go on first.
    while (heldCount > 0)
        if (GoOnOrSkip(out, true))
            return true;
    pending = Pending::None;
    Start(kept, pendingSlot.origin, pendingSlot.arrival, !anyGone);
    return false;
}

std::uint32_t RtpReorderWindow::OldestArrival() const {
    bool any = false;
    std::uint32_t oldest = 0;
    for (int i = 0; i < Span; ++i) {
        const Slot& slot = slots[i];
        if (slot.state != SlotState::Held)
            continue;
        if (!any || Elapsed(oldest, slot.arrival) > 0)
            oldest = slot.arrival;
        any = true;
    }
    return oldest;
}

long RtpReorderWindow::WaitLimit(std::uint32_t now) const {
    if (pending != Pending::None)
        return 0;
    if (heldCount == 0)
        return -1;
    const std::int32_t hold = static_cast<std::int32_t>(HoldMs());
    if (settled) {
        const Slot& slot = SlotOf(next);
        if (slot.state == SlotState::Held && slot.sequence == next)
            return 0;
    }
    const std::int32_t waited = Elapsed(now, settled ? OldestArrival() : firstArrival);
    return waited >= hold ? 0 : hold - waited;
}
