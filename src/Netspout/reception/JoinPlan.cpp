// The join plan's schedule: the spread after a silent join, the watchdog's re-joins with the
// any-source fallback, the adapter the stream is kept on.
#include "JoinPlan.h"

#include "WaitLimits.h"

namespace {

// Milliseconds from since to now, negative when since is still ahead (a re-join's join is
// counted from the end of its pause); the same across the tick counter's wrap.
std::int32_t Elapsed(std::uint32_t now, std::uint32_t since) {
    return static_cast<std::int32_t>(now - since);
}

} // namespace

DropForms DropInterfaces(std::uint32_t interfaceAddress, unsigned long routedIndex) {
    constexpr unsigned long firstAddressValue = 1ul << 24;
    if (interfaceAddress != 0 || routedIndex == 0 || routedIndex >= firstAddressValue)
        return {{interfaceAddress, 0}, 1};
    return {{static_cast<std::uint32_t>(routedIndex), 0}, 2};
}

void JoinPlan::Start(std::uint32_t now, bool isJoined, bool isRouted, int watchdogSeconds) {
    watchdog.Start(now, watchdogSeconds);
    joined = isJoined;
    routed = isJoined && isRouted;
    counting = false;
    tookSinceJoin = false;
    spreadPending = routed;
    spread = false;
    joinedAt = now;
    streamIndex = 0;
    lookupTick = now;
    streamInterface = 0;
}

void JoinPlan::SetWatching(std::uint32_t now, bool on, int watchdogSeconds) {
    if (on == counting && watchdogSeconds == watchdog.PeriodSeconds())
        return;
    watchdog.SetPeriod(now, watchdogSeconds);
    counting = on;
}

void JoinPlan::NoteStreamDatagram(std::uint32_t now, unsigned long index) {
    spreadPending = false;
    if (index != 0) {
        // Looked up once per change of adapter, not per datagram.
        if (index != streamIndex || (streamInterface == 0 && now - lookupTick >= AdapterRetryMs)) {
            streamIndex = index;
            lookupTick = now;
            streamInterface = platform.AdapterOfIndex(index);
        }
        if (spread && streamInterface != 0) {
            if (IsLoopbackAddress(streamInterface))
                platform.KeepRouted();
            else
                platform.Keep(streamInterface);
            spread = false;
        }
    }
    watchdog.OnDatagram(now);
}

long JoinPlan::WaitLimit(std::uint32_t now) const {
    long spreadIn = -1;
    if (spreadPending) {
        const std::int32_t since = Elapsed(now, joinedAt);
        spreadIn = since >= std::int32_t(SpreadAfterMs) ? 0 : long(SpreadAfterMs) - since;
    }
    const long rejoinIn = joined && counting ? watchdog.MillisecondsUntilRejoin(now) : -1;
    return EarlierWait(rejoinIn, spreadIn);
}

bool JoinPlan::RunDue(std::uint32_t now) {
    if (spreadPending && Elapsed(now, joinedAt) >= std::int32_t(SpreadAfterMs)) {
        spreadPending = false;
        spread = platform.Spread();
    }
    if (joined && counting && watchdog.TakeRejoin(now))
        return Rejoin(now);
    return true;
}

bool JoinPlan::Rejoin(std::uint32_t now) {
    const bool sourceSpecific = tookSinceJoin || !platform.IsSourceSpecific();
    platform.Leave();
    spread = false;
    if (!platform.Pause(RejoinPauseMs))
        return false;
    platform.Join(sourceSpecific);
    tookSinceJoin = false;
    // The re-join is as routed again, and spreads again when it takes nothing.
    spreadPending = routed;
    joinedAt = now + RejoinPauseMs;
    return true;
}
