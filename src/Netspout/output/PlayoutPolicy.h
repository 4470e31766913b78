// When the playout queue delivers: its limit and refill mark as stream time at the stream's
// byte rate, the refill after it ran dry, the end of a stream after a second without a push,
// and the underruns that make a short mark grow. Plain code on ticks and byte counts, no
// Windows header: the queue asks it and tells it what happened, with the time of its clock.
// Ticks are milliseconds that wrap at 2^32 like GetTickCount's; only differences are compared.
#pragma once

#include "ContractValues.h"

#include <cstdint>

class PlayoutPolicy {
public:
    static constexpr std::uint32_t defaultLimitMs = 6000;
    // A taker waiting for the refill takes what is queued after this long without a push.
    static constexpr std::uint32_t endOfStreamMs = 1000;
    // The limit before any stream rate is known.
    static constexpr std::uint64_t unknownRateLimitBytes = 64 * Contract::sampleSize;

    // A new stream: its nominal byte rate (from its first frame) serves until the running
    // average is known. A stream without one (free format: 0) is held at the limit and mark of
    // an unknown rate until its average is known.
    void SetStreamRate(std::uint32_t nominalBytesPerSec);
    // The running average of the stream's frames (0 while there are too few of them).
    void SetAverageRate(std::uint32_t averageBytesPerSec) { averageRate = averageBytesPerSec; }
    // The refill mark in milliseconds (clamped to Contract's latency range); the limit is
    // defaultLimitMs or twice the mark, whichever is longer.
    void SetLatency(std::uint32_t markMs);

    // Pause or run: the underrun count starts again from 0 and a delivery from the next take.
    void Start();
    // Stop: the mark gets its configured value back.
    void Stop();

    // A packet arrived at now.
    void Pushed(std::uint32_t now) { lastPushTick = now; }
    // Whether a taker may have the oldest of the packets queued (queuedBytes in all) at now,
    // the oldest being packetBytes long: after a wait for the refill only once the mark is
    // reached or the stream has ended. When it may, the packet counts as delivered.
    bool Take(std::uint64_t queuedBytes, std::uint64_t packetBytes, bool waited, std::uint32_t now);
    // Whether a delivery is under way: false after a Start and once the queue ran dry, until the
    // next Take.
    bool Delivering() const { return delivering; }
    // A taker found the queue empty at now: a delivery that ran dry, perhaps an underrun (and
    // then a short mark grows by half, up to the limit).
    void RanDry(std::uint32_t now);
    // Whether queuedBytes complete the refill a taker waits for.
    bool RefillComplete(std::uint64_t queuedBytes) const { return queuedBytes >= MarkBytes(); }
    // How long a waiting taker sleeps before it looks again, at now.
    std::uint32_t WaitMs(bool empty, std::uint32_t now) const;

    // The byte rate the durations are measured at (the running average once known), 0 before
    // any stream.
    std::uint32_t BytesPerSec() const { return rateKnown ? Rate() : 0; }
    std::uint64_t LimitBytes() const;
    std::uint64_t MarkBytes() const;
    std::uint32_t MarkMs() const { return markMs; }
    std::uint32_t LimitMs() const { return limitMs; }
    // The stream time that queuedBytes hold, 0 without a rate.
    std::uint32_t LevelMs(std::uint64_t queuedBytes) const;
    // Times the queue ran dry while the stream went on and the taker took it no faster than it
    // plays (an output filling its own buffer drains any reserve at once: no underrun), since
    // the last Start.
    int UnderrunCount() const { return underruns; }

private:
    std::uint32_t Rate() const { return averageRate ? averageRate : nominalRate; }
    // A rate to measure the limit and the mark at.
    bool HasRate() const { return rateKnown && Rate() != 0; }
    bool Silent(std::uint32_t now) const { return now - lastPushTick >= endOfStreamMs; }

    bool rateKnown = false;
    std::uint32_t nominalRate = 0;
    std::uint32_t averageRate = 0;
    std::uint32_t lastPushTick = 0;
    // Something was taken since the last Start or since the queue last ran dry; since when,
    // and how many bytes.
    bool delivering = false;
    std::uint32_t deliveringSince = 0;
    std::uint64_t deliveredBytes = 0;
    // The delivery began with a completed refill (not with what was queued before the first).
    bool afterRefill = false;
    std::uint32_t configuredMarkMs = Contract::defaultLatencyMs;
    std::uint32_t markMs = Contract::defaultLatencyMs;
    std::uint32_t limitMs = defaultLimitMs;
    int underruns = 0;
};
