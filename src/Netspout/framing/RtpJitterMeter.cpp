// The interarrival jitter's estimate, in integers as the reference receiver keeps it.
#include "RtpJitterMeter.h"

void RtpJitterMeter::Note(std::uint32_t timestamp, std::uint32_t arrivalMs) {
    // Arrival and timestamp in the same clock; their offset cancels in the difference.
    const std::uint32_t transit = arrivalMs * (ClockRate / 1000) - timestamp;
    if (packets == 0) {
        scaledJitter = 0;
    } else {
        const std::int32_t d = static_cast<std::int32_t>(transit - lastTransit);
        const std::uint32_t deviation =
            d < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(d))
                  : static_cast<std::uint32_t>(d);
        scaledJitter += deviation - ((scaledJitter + 8) >> 4);
    }
    lastTransit = transit;
    if (packets < 2)
        ++packets;
}

long RtpJitterMeter::Microseconds() const {
    return static_cast<long>(static_cast<std::uint64_t>(scaledJitter) * 1000000 /
                             (16 * static_cast<std::uint64_t>(ClockRate)));
}
