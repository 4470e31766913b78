// Bare transport datagrams put back in the order of their audio packets' continuity counter.
#include "TsDatagramOrder.h"

#include "TsPacket.h"

namespace {

constexpr int CounterValues = 16;

std::int32_t Elapsed(std::uint32_t now, std::uint32_t since) {
    return static_cast<std::int32_t>(now - since);
}

int Ahead(int value, int from) {
    return (value - from + CounterValues) % CounterValues;
}

// FNV-1a: a duplicate has the same bytes, and datagrams of one stream seldom share a hash.
std::uint32_t HashBytes(const std::uint8_t* data, int n) {
    std::uint32_t h = 2166136261u;
    for (int i = 0; i < n; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace

void TsDatagramOrder::SetPid(int value) {
    if (value == pid)
        return;
    Reset();
    pid = value;
}

void TsDatagramOrder::Reset() {
    for (Held& h : held)
        h.used = false;
    heldCount = 0;
    hasDirect = false;
    started = false;
    lateBefore = false;
    goneCount = 0;
    anyGone = false;
}

TsDatagramOrder::Reading TsDatagramOrder::Read(const Datagram& datagram) const {
    Reading r = {false, 0, 0, 0};
    if (pid < 0 || !IsWholeTsPackets(datagram.data, datagram.length))
        return r;
    for (int at = 0; at + TsPacketSize <= datagram.length; at += TsPacketSize) {
        TsPacket packet;
        if (!ParseTsPacket(datagram.data + at, &packet) || packet.pid != pid || !packet.hasPayload)
            continue;
        if (!r.hasAudio)
            r.firstCounter = packet.continuity;
        else if (packet.continuity != r.lastCounter)
            ++r.steps;
        r.hasAudio = true;
        r.lastCounter = packet.continuity;
    }
    return r;
}

void TsDatagramOrder::Push(const Datagram& datagram, std::uint64_t origin, std::uint32_t now) {
    // Next has not been called until false: the one passed on before keeps its turn.
    if (hasDirect)
        return;
    const Reading r = Read(datagram);
    if (!r.hasAudio) {
        direct = {datagram, origin};
        hasDirect = true;
        return;
    }
    const std::uint32_t hash = HashBytes(datagram.data, datagram.length);
    if (IsDuplicate(hash)) {
        ++duplicates;
        return;
    }
    if (!started) {
        started = true;
        expected = r.firstCounter;
    }
    Held* slot = nullptr;
    for (Held& h : held)
        if (!h.used) {
            slot = &h;
            break;
        }
    if (!slot || !slot->copy.Assign(datagram.data, datagram.length))
        return;
    slot->used = true;
    slot->arrival = now;
    slot->order = arrivals++;
    slot->origin = origin;
    slot->firstCounter = r.firstCounter;
    slot->lastCounter = r.lastCounter;
    slot->steps = r.steps + 1;
    slot->hash = hash;
    slot->overtaken = 0;
    ++heldCount;
}

bool TsDatagramOrder::IsDuplicate(std::uint32_t hash) const {
    for (const Held& h : held)
        if (h.used && h.hash == hash)
            return true;
    const int recent = goneCount < RecentGone ? goneCount : RecentGone;
    for (int i = 0; i < recent; ++i)
        if (goneHashes[i] == hash)
            return true;
    return false;
}

int TsDatagramOrder::Following() const {
    // Of two that follow (the counter came round), the one that came first.
    int best = -1;
    for (int i = 0; i < MaxHeld; ++i)
        if (held[i].used && held[i].firstCounter == expected &&
            (best < 0 || held[i].order < held[best].order))
            best = i;
    return best;
}

int TsDatagramOrder::NearestAhead() const {
    int best = -1;
    for (int i = 0; i < MaxHeld; ++i) {
        if (!held[i].used)
            continue;
        if (best < 0)
            best = i;
        const int a = Ahead(held[i].firstCounter, expected);
        const int b = Ahead(held[best].firstCounter, expected);
        if (a < b || (a == b && held[i].order < held[best].order))
            best = i;
    }
    return best;
}

int TsDatagramOrder::Oldest() const {
    int oldest = -1;
    for (int i = 0; i < MaxHeld; ++i)
        if (held[i].used && (oldest < 0 || Elapsed(held[oldest].arrival, held[i].arrival) > 0))
            oldest = i;
    return oldest;
}

bool TsDatagramOrder::GoOn(int index, OrderedDatagram* out) {
    Held& h = held[index];
    // The datagrams that carried the values skipped: as many as this one's packets cover.
    const int skipped = Ahead(h.firstCounter, expected);
    if (skipped > 0)
        lost += (skipped + h.steps - 1) / h.steps;
    expected = (h.lastCounter + 1) % CounterValues;
    lateBefore = false;
    if (anyGone && h.order < latestGone)
        ++reordered;
    else
        latestGone = h.order;
    anyGone = true;
    goneHashes[goneCount++ % RecentGone] = h.hash;
    h.used = false;
    --heldCount;
    // A datagram that this many that came after it went on before is late: out of the
    // counter's reach, it would follow a later one by chance.
    for (Held& other : held)
        if (other.used && other.order < h.order && ++other.overtaken >= MaxOvertaken) {
            other.used = false;
            --heldCount;
        }
    out->datagram = ReadDatagram(h.copy.Data(), h.copy.Length());
    out->origin = h.origin;
    return true;
}

bool TsDatagramOrder::Next(std::uint32_t now, OrderedDatagram* out) {
    if (hasDirect) {
        *out = direct;
        hasDirect = false;
        return true;
    }
    for (;;) {
        if (heldCount == 0)
            return false;
        const int following = Following();
        if (following >= 0)
            return GoOn(following, out);
        const int oldest = Oldest();
        if (heldCount < MaxHeld &&
            Elapsed(now, held[oldest].arrival) < static_cast<std::int32_t>(holdMs))
            return false;
        // Half the counter's round or more ahead is more likely behind: a datagram later than
        // its hold, dropped. Unless the one before was dropped so too: then the counter jumped
        // (a longer loss, or the sender started over) and the datagrams go on from here.
        if (Ahead(held[oldest].firstCounter, expected) < CounterValues / 2 || lateBefore)
            return GoOn(NearestAhead(), out);
        lateBefore = true;
        held[oldest].used = false;
        --heldCount;
    }
}

long TsDatagramOrder::WaitLimit(std::uint32_t now) const {
    if (hasDirect)
        return 0;
    if (heldCount == 0)
        return -1;
    if (Following() >= 0 || heldCount == MaxHeld)
        return 0;
    const std::int32_t waited = Elapsed(now, held[Oldest()].arrival);
    const std::int32_t hold = static_cast<std::int32_t>(holdMs);
    return waited >= hold ? 0 : hold - waited;
}
