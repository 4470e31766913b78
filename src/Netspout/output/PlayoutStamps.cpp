// Stamping a live source's samples from their arrival.
#include "PlayoutStamps.h"

namespace {

// Each sample's delay weighs this fraction in the average: the arrival's jitter evens out.
constexpr std::int64_t delayWeight = 16;

} // namespace

PlayoutStamps::Stamp PlayoutStamps::Next(bool beginsDelivery, bool running, std::int64_t arrival,
                                         std::int64_t now, std::int64_t offset,
                                         std::int64_t durationUnits) {
    Stamp stamp = {nextStart, nextStart, false};
    if (!stamped || beginsDelivery) {
        const std::int64_t kept = delayKnown && delay > offset ? delay : offset;
        std::int64_t due = arrival + kept;
        if (due < now + leadUnits)
            due = now + leadUnits;
        if (!stamped || due > nextStart + slipUnits) {
            stamp.start = due;
            stamp.discontinuity = true;
        }
    }
    stamp.stop = stamp.start + (durationUnits > 0 ? durationUnits : 0);
    stamped = true;
    nextStart = stamp.stop;
    if (running) {
        const std::int64_t observed = stamp.start - arrival;
        delay = delayKnown ? delay + (observed - delay) / delayWeight : observed;
        delayKnown = true;
    }
    return stamp;
}
