#include "ReceptionWatch.h"

void ReceptionWatch::Start(std::uint32_t now, int watchdogSeconds) {
    hadDatagram = false;
    lastDatagram = now;
    rejoins = 0;
    periodStart = now;
    periodMs = watchdogSeconds > 0 ? static_cast<std::uint32_t>(watchdogSeconds) * 1000u : 0u;
}

void ReceptionWatch::SetPeriod(std::uint32_t now, int watchdogSeconds) {
    periodStart = now;
    periodMs = watchdogSeconds > 0 ? static_cast<std::uint32_t>(watchdogSeconds) * 1000u : 0u;
}

void ReceptionWatch::OnDatagram(std::uint32_t now) {
    lastDatagram = now;
    hadDatagram = true;
    periodStart = now;
}

bool ReceptionWatch::TakeRejoin(std::uint32_t now) {
    if (periodMs == 0 || now - periodStart < periodMs)
        return false;
    ++rejoins;
    periodStart = now;
    return true;
}

long ReceptionWatch::MillisecondsUntilRejoin(std::uint32_t now) const {
    if (periodMs == 0)
        return -1;
    std::uint32_t elapsed = now - periodStart;
    return elapsed >= periodMs ? 0L : static_cast<long>(periodMs - elapsed);
}

int ReceptionWatch::SecondsSinceDatagram(std::uint32_t now) const {
    if (!hadDatagram)
        return -1;
    return static_cast<int>((now - lastDatagram.load()) / 1000u);
}
