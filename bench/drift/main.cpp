// drift_bench.exe [HOURS]: the largest drift between the sender's clock and the output's that
// the plug-in's correction holds over HOURS (default 6) of simulated listening with 50 ms of
// arrival jitter: no drop, no refill and no block left out, either way. Steps of 100 ppm.
#include "DriftDay.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool Held(double ppm, double hours) {
    const drift_day::DayResult r = drift_day::SimulateDay(ppm, 44100, hours);
    return r.drops == 0 && r.refills == 0 && r.skipped == 0;
}

} // namespace

int main(int argc, char** argv) {
    const double hours = argc > 1 ? atof(argv[1]) : 6;
    if (hours <= 0) {
        fprintf(stderr, "usage: drift_bench.exe [HOURS]\n");
        return 2;
    }
    int held = 0;
    for (int ppm = 100; ppm <= 5000; ppm += 100) {
        if (!Held(ppm, hours) || !Held(-ppm, hours))
            break;
        held = ppm;
    }
    printf("drift_hours: %g\n", hours);
    printf("drift_held_ppm: %d\n", held);
    return 0;
}
