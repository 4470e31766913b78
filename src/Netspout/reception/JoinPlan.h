// When a reception's group is joined again, spread over the other adapters or kept on one, and
// how long the worker may wait for a datagram meanwhile. Plain C++ on millisecond ticks
// (GetTickCount's, which wrap at 32 bits); the platform's part, the joins and the adapter
// look-ups, goes through JoinPlatform, so tests drive the plan with made-up ticks and a fake.
//
// Threads: the owner starts it before the worker runs; then the worker alone calls it, and the
// status reads Watchdog() and StreamInterface() from any thread.
#pragma once

#include "RejoinWatchdog.h"

#include <atomic>
#include <cstdint>

// What the plan has the platform do to the group's membership. Called by the worker only.
class JoinPlatform {
public:
    // Leaves the group (and every adapter it was spread over).
    virtual void Leave() = 0;
    // Waits ms between a leave and a join; false when the reception is stopping meanwhile.
    virtual bool Pause(std::uint32_t ms) = 0;
    // Joins the group again as it was opened; sourceSpecific false: any-source with the source
    // checked. A join that fails is only tried again at the next re-join.
    virtual void Join(bool sourceSpecific) = 0;
    // The join in force is source-specific.
    virtual bool IsSourceSpecific() const = 0;
    // Joins the group on the machine's other adapters too: true when it added a join.
    virtual bool Spread() = 0;
    // Keeps only the membership on adapter (its key: an IPv4 address in host order, an IPv6
    // interface index), leaving the others.
    virtual void Keep(std::uint32_t adapter) = 0;
    // Keeps only the join as routed, leaving the ones the spread added.
    virtual void KeepRouted() = 0;
    // The key of the adapter with interface index: an IPv4 join's first address of it (host
    // order), an IPv6 join's index itself; 0 when none is up.
    virtual std::uint32_t AdapterOfIndex(unsigned long index) = 0;

protected:
    ~JoinPlatform() = default;
};

// The imr_interface values (host order) that a membership is dropped with, each tried in turn
// until the platform takes one: a join on a chosen interface by its address; a join as routed
// first by the interface index of the adapter it was routed to when it was made (the 0.0.0.x
// form, for an index below 2^24), then by 0.0.0.0. Windows resolves 0.0.0.0 again at the drop,
// and after a change of route would drop another adapter's membership; Wine hands 0.0.0.x to
// Linux, which reads it as an address and refuses it, so there the second drop is the one.
struct DropForms {
    std::uint32_t values[2];
    int count;
};
DropForms DropInterfaces(std::uint32_t interfaceAddress, unsigned long routedIndex);

// True for an address of the loopback network (127.0.0.0/8, host order).
inline bool IsLoopbackAddress(std::uint32_t address) {
    return (address >> 24) == 127u;
}

class JoinPlan {
public:
    // Between the watchdog's leave and join: a leave and a join at the same moment are merged
    // by the stack and nothing would go out on the wire.
    static constexpr std::uint32_t RejoinPauseMs = 100;
    // Half the detection wait (DetectionWait.h): a join as routed that has taken nothing by
    // then is spread over the other adapters, leaving the other half for the stream to be
    // found.
    static constexpr std::uint32_t SpreadAfterMs = 1000;
    // A failed look-up of the stream's adapter is tried again at most this often, not for
    // every datagram: the platform's list may not show a new adapter yet.
    static constexpr std::uint32_t AdapterRetryMs = 1000;

    explicit JoinPlan(JoinPlatform& platform) : platform(platform) {}

    // The reception opened at now: joined a group (false: unicast, nothing to re-join), as
    // routed (the platform chose the adapter), with the watchdog's seconds (0: off).
    void Start(std::uint32_t now, bool joined, bool routed, int watchdogSeconds);
    // The watchdog counts only while on (the filter paused or running); a change of either
    // starts the period again at now.
    void SetWatching(std::uint32_t now, bool on, int watchdogSeconds);

    // A datagram of the reception's source came (played or not): the join delivers.
    void NoteDatagram() { tookSinceJoin = true; }
    // A datagram of the played sender came at now on interface index (0: unknown): the
    // watchdog's silence ends, no spread is needed, and a spread join keeps the adapter it
    // came on; the join as routed when it came on loopback (a sender on this machine, whose
    // datagrams any of the joins may carry: the routed one is the one that stays).
    void NoteStreamDatagram(std::uint32_t now, unsigned long index);

    // How long the worker may wait for a datagram from now: until the next step is due (0:
    // now), or -1 for no limit.
    long WaitLimit(std::uint32_t now) const;
    // Takes the steps due at now: the spread, the re-join. False when the reception stopped
    // during a re-join.
    bool RunDue(std::uint32_t now);

    const RejoinWatchdog& Watchdog() const { return watchdog; }
    // The key of the adapter the last datagram of the played sender came on (AdapterOfIndex),
    // 0 while unknown.
    std::uint32_t StreamInterface() const { return streamInterface; }

private:
    bool Rejoin(std::uint32_t now);

    JoinPlatform& platform;
    RejoinWatchdog watchdog;
    bool joined = false;
    bool routed = false;
    bool counting = false;
    // A source-specific join that took nothing for a whole period is made any-source with the
    // source checked at the next re-join: the platform may take the join and deliver nothing.
    bool tookSinceJoin = false;
    // A join as routed is spread when nothing came for SpreadAfterMs after it.
    bool spreadPending = false;
    bool spread = false;
    std::uint32_t joinedAt = 0;
    // The adapter's interface index and when it was last looked up.
    unsigned long streamIndex = 0;
    std::uint32_t lookupTick = 0;
    std::atomic<std::uint32_t> streamInterface{0};
};
