// The playout queue's rules on ticks and byte counts.
#include "PlayoutPolicy.h"

void PlayoutPolicy::SetStreamRate(std::uint32_t nominalBytesPerSec) {
    rateKnown = true;
    nominalRate = nominalBytesPerSec;
    averageRate = 0;
}

void PlayoutPolicy::SetLatency(std::uint32_t mark) {
    if (mark < static_cast<std::uint32_t>(Contract::minLatencyMs))
        mark = Contract::minLatencyMs;
    if (mark > static_cast<std::uint32_t>(Contract::maxLatencyMs))
        mark = Contract::maxLatencyMs;
    configuredMarkMs = mark;
    markMs = mark;
    limitMs = 2 * mark > defaultLimitMs ? 2 * mark : defaultLimitMs;
}

void PlayoutPolicy::Start() {
    underruns = 0;
    delivering = false;
}

void PlayoutPolicy::Stop() {
    markMs = configuredMarkMs;
}

std::uint64_t PlayoutPolicy::LimitBytes() const {
    if (!HasRate())
        return unknownRateLimitBytes;
    return static_cast<std::uint64_t>(Rate()) * limitMs / 1000;
}

std::uint64_t PlayoutPolicy::MarkBytes() const {
    std::uint64_t mark =
        HasRate() ? static_cast<std::uint64_t>(Rate()) * markMs / 1000 : unknownRateLimitBytes / 2;
    // A mark raised to the limit must stay reachable by whole packets.
    const std::uint64_t limit = LimitBytes();
    if (limit > Contract::sampleSize && mark > limit - Contract::sampleSize)
        mark = limit - Contract::sampleSize;
    // A rate of a few bytes a second still needs one byte.
    return mark > 0 ? mark : 1;
}

std::uint32_t PlayoutPolicy::LevelMs(std::uint64_t queuedBytes) const {
    const std::uint32_t rate = BytesPerSec();
    return rate ? static_cast<std::uint32_t>(queuedBytes * 1000 / rate) : 0;
}

bool PlayoutPolicy::Take(std::uint64_t queuedBytes, std::uint64_t packetBytes, bool waited,
                         std::uint32_t now) {
    // After a second without a push the stream has ended (or paused): its tail plays.
    if (waited && queuedBytes < MarkBytes() && !Silent(now))
        return false;
    if (!delivering) {
        delivering = true;
        deliveringSince = now;
        deliveredBytes = 0;
        afterRefill = waited;
    }
    deliveredBytes += packetBytes;
    return true;
}

std::uint32_t PlayoutPolicy::WaitMs(bool empty, std::uint32_t now) const {
    if (empty)
        return endOfStreamMs;
    const std::uint32_t since = now - lastPushTick;
    return since >= endOfStreamMs ? 1 : endOfStreamMs - since;
}

void PlayoutPolicy::RanDry(std::uint32_t now) {
    if (!delivering)
        return;
    delivering = false;
    // What was queued before the first refill (the datagrams that revealed the stream) runs dry
    // by design: the reserve is gathered after it.
    if (!afterRefill)
        return;
    // A stream that ended is no underrun.
    if (Silent(now))
        return;
    // Nor is a taker faster than the stream plays: a larger reserve would not have lasted.
    const std::uint32_t rate = Rate();
    const std::uint64_t elapsed = now - deliveringSince;
    if (rate && deliveredBytes * 1000 / rate > elapsed + elapsed / 10 + 100)
        return;
    ++underruns;
    if (configuredMarkMs < static_cast<std::uint32_t>(Contract::defaultLatencyMs)) {
        const std::uint32_t raised = markMs + markMs / 2;
        markMs = raised < limitMs ? raised : limitMs;
    }
}
