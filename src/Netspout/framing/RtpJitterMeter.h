// RTP's interarrival jitter as RTP's reference receiver estimates it: the mean deviation of the
// difference in transit time between successive packets of a source, smoothed by 1/16, on the
// 90 kHz clock of MPEG audio and transport streams in RTP.
#pragma once

#include <cstdint>

class RtpJitterMeter {
public:
    static constexpr std::uint32_t ClockRate = 90000;

    // A packet of the source with this RTP timestamp arrived at arrivalMs.
    void Note(std::uint32_t timestamp, std::uint32_t arrivalMs);
    // A new source: the estimate starts over.
    void Reset() { packets = 0; }
    // Whether two packets have come, so that there is an estimate.
    bool IsKnown() const { return packets >= 2; }
    // The estimate in microseconds.
    long Microseconds() const;

private:
    int packets = 0;
    std::uint32_t lastTransit = 0;
    // Sixteen times the estimate, in clock ticks, so that the smoothing keeps its fraction.
    std::uint32_t scaledJitter = 0;
};
