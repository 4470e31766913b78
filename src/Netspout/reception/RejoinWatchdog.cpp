#include "RejoinWatchdog.h"

void RejoinWatchdog::Start(std::uint32_t now, int watchdogSeconds) {
    hadDatagram = false;
    lastDatagram = now;
    rejoins = 0;
    periodStart = now;
    periodMs = watchdogSeconds > 0 ? static_cast<std::uint32_t>(watchdogSeconds) * 1000u : 0u;
}

void RejoinWatchdog::SetPeriod(std::uint32_t now, int watchdogSeconds) {
    periodStart = now;
    periodMs = watchdogSeconds > 0 ? static_cast<std::uint32_t>(watchdogSeconds) * 1000u : 0u;
}

void RejoinWatchdog::OnDatagram(std::uint32_t now) {
    lastDatagram = now;
    hadDatagram = true;
    periodStart = now;
}

bool RejoinWatchdog::TakeRejoin(std::uint32_t now) {
    if (periodMs == 0 || now - periodStart < periodMs)
        return false;
    ++rejoins;
    periodStart = now;
    return true;
}

long RejoinWatchdog::MillisecondsUntilRejoin(std::uint32_t now) const {
    if (periodMs == 0)
        return -1;
    std::uint32_t elapsed = now - periodStart;
    return elapsed >= periodMs ? 0L : static_cast<long>(periodMs - elapsed);
}

int RejoinWatchdog::SecondsSinceDatagram(std::uint32_t now) const {
    if (!hadDatagram)
        return -1;
    return static_cast<int>((now - lastDatagram.load()) / 1000u);
}
