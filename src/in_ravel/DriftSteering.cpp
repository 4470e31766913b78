// The drift correction: a slow PI loop on the averaged queue level.
#include "DriftSteering.h"

namespace {

// ppm per ms of level above (below) the mark: the level comes back over a few minutes.
constexpr double proportional = 4.0;
// ppm per ms and second: the drift itself, learnt over a quarter of an hour.
constexpr double integral = proportional / 800.0;

// Below this the clocks agree as well as the level can tell: nothing is changed, so a stream
// from a sender on the output's own clock plays untouched.
constexpr double deadbandPpm = 50;
// The level moves by whole packets (up to 1024 bytes: 64 ms at 128 kbit/s) and
// by the output's blocks, so even averaged it sits tens of ms off where it settled with no drift
// at all. Within this band the level counts as on target: nothing is learnt or corrected, and
// a stream on the output's own clock plays untouched.
constexpr double levelBandMs = 150;
constexpr double burstMs = 1000;

double Clamp(double v, double limit) {
    return v > limit ? limit : v < -limit ? -limit : v;
}

} // namespace

void DriftSteering::Restart(int sampleRate) {
    rate = sampleRate;
    sinceStart = 0;
    learnSum = learnTime = 0;
    steering = false;
    averaged = false;
    owed = 0;
    aboveSeconds = 0;
    trimming = false;
}

int DriftSteering::Block(int frames, int levelMs, int markMs) {
    if (rate <= 0 || frames <= 0)
        return 0;
    const double seconds = static_cast<double>(frames) / rate;
    sinceStart += seconds;
    if (!steering && !Learn(levelMs, seconds))
        return 0;
    if (targetMs > markMs)
        targetMs = markMs;
    if (trimming) {
        if (levelMs > targetMs + trimToMs) {
            ++skipped;
            return skipBlock;
        }
        // Back near the level held: the average starts again from here.
        trimming = false;
        averaged = false;
        aboveSeconds = 0;
    }
    Average(levelMs, seconds);
    // Above the target the sender is ahead: frames are left out (a negative correction).
    const double error = averageMs - targetMs;
    // A burst or a stall of the network, not a drift (which the steering follows long before
    // it gets this far): nothing is learnt from it or done against it.
    if (error > burstMs || error < -burstMs)
        return AfterBurst(error, levelMs, seconds);
    aboveSeconds = 0;
    return Correct(error, frames, seconds);
}

bool DriftSteering::Learn(int levelMs, double seconds) {
    if (sinceStart < settleSeconds)
        return false;
    learnSum += levelMs * seconds;
    learnTime += seconds;
    if (learnTime < learnSeconds)
        return false;
    targetMs = learnSum / learnTime;
    steering = true;
    return true;
}

void DriftSteering::Average(int levelMs, double seconds) {
    if (!averaged) {
        averageMs = levelMs;
        averaged = true;
    } else {
        const double weight = seconds / averageSeconds;
        averageMs += (levelMs - averageMs) * (weight < 1 ? weight : 1);
    }
}

int DriftSteering::AfterBurst(double error, int levelMs, double seconds) {
    owed = 0;
    // Seconds above it for long (the sender flooded, or the network delivered a held-back
    // burst): the delay it left is no jitter reserve. Whole blocks go, once, rather than
    // the stream lagging by seconds until the next stop.
    aboveSeconds = error > burstMs ? aboveSeconds + seconds : 0;
    if (aboveSeconds >= trimAfterSeconds && levelMs > targetMs + burstMs) {
        trimming = true;
        ++skipped;
        return skipBlock;
    }
    return 0;
}

int DriftSteering::Correct(double error, int frames, double seconds) {
    const double offBand = error > levelBandMs    ? error - levelBandMs
                           : error < -levelBandMs ? error + levelBandMs
                                                  : 0;
    integralPpm = Clamp(integralPpm - integral * offBand * seconds, maxPpm);
    ppm = Clamp(integralPpm - proportional * offBand, maxPpm);
    if (ppm > -deadbandPpm && ppm < deadbandPpm)
        owed = 0;
    else
        owed += ppm * frames / 1e6;
    sinceCorrection += frames;
    // What a block boundary cannot settle yet is carried, but never more than two frames: a
    // correction held back by the spacing is not saved up for a burst.
    owed = Clamp(owed, 2.0);
    if (sinceCorrection < minSpacing || (owed < 1 && owed > -1))
        return 0;
    sinceCorrection = 0;
    if (owed >= 1) {
        owed -= 1;
        ++added;
        return 1;
    }
    owed += 1;
    ++removed;
    return -1;
}
