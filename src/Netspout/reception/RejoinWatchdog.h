// The rejoin watchdog of a reception: how long since the last datagram, when to leave and join
// again, and how often it did. Plain C++ on millisecond ticks (GetTickCount's, which wrap at 32
// bits), so the receive worker asks it and the tests drive it with made-up times. The worker
// alone writes; the status may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>

class RejoinWatchdog {
public:
    // A reception opened at now; seconds without a datagram before a re-join (0: never).
    void Start(std::uint32_t now, int watchdogSeconds);
    // New watchdog seconds from now on: the current period starts again at now.
    void SetPeriod(std::uint32_t now, int watchdogSeconds);
    int PeriodSeconds() const { return static_cast<int>(periodMs / 1000u); }
    // A datagram was taken at now.
    void OnDatagram(std::uint32_t now);
    // True when the silence has lasted the watchdog's seconds since the last datagram, the
    // start or the last re-join: the caller leaves and joins again now. Counts the re-join
    // and starts the next period.
    bool TakeRejoin(std::uint32_t now);
    // Milliseconds until TakeRejoin will answer true (0 when it does now), or -1 when the
    // watchdog is off: how long the worker may wait for a datagram.
    long MillisecondsUntilRejoin(std::uint32_t now) const;

    // Whole seconds since the last datagram, or -1 when none came since Start.
    int SecondsSinceDatagram(std::uint32_t now) const;
    int Rejoins() const { return rejoins.load(); }

private:
    std::atomic<std::uint32_t> lastDatagram{0};
    std::atomic<bool> hadDatagram{false};
    std::atomic<int> rejoins{0};
    std::uint32_t periodStart = 0; // the last datagram, the start or the last re-join
    std::uint32_t periodMs = 0;    // 0: off
};
