// startup_host.exe ADDRESS [TRIALS]: with a sender already streaming to ADDRESS, times each
// Play of the plug-in from the call to the first block written to the output, to the block
// that completes the first second of audio, and to the block from which a sound card would
// play a second without a break (the source delivers the datagram that revealed the stream at
// once, then waits for its queue to fill to its mark), and prints the medians over the trials.
#include "BenchClock.h"
#include "NamespaceGuard.h"
#include "PlayerSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A second of audio that has not come by then counts as a failed trial.
constexpr double AudioLimitSeconds = 15.0;
// Pause between trials so the next Play finds the stream running as a listener would.
constexpr DWORD BetweenTrialsMs = 500;

int Fail(const std::string& message) {
    fprintf(stderr, "startup_host: %s\n", message.c_str());
    return 1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Trial {
    double playMs = 0;   // the Play call itself: socket, detection, graph building, run
    double firstMs = 0;  // Play called to first Write
    double steadyMs = 0; // Play called to the Write that completes one second of audio
    // Play called to the Write from which a sound card would play a second without a break.
    double continuousMs = 0;
};

bool RunTrial(PlayerSession& session, const std::string& address, Trial& trial) {
    double start = NowSeconds();
    if (session.Play(address) != 0)
        return false;
    trial.playMs = (NowSeconds() - start) * 1000;
    bool wrote = false;
    while (NowSeconds() - start < AudioLimitSeconds) {
        session.PumpMessages();
        WriteRecord r = session.Output().Record();
        if (r.oneSecondWrite > 0 && r.continuousWrite > 0) {
            trial.firstMs = (r.firstWrite - start) * 1000;
            trial.steadyMs = (r.oneSecondWrite - start) * 1000;
            trial.continuousMs = (r.continuousWrite - start) * 1000;
            wrote = true;
            break;
        }
        Sleep(1);
    }
    session.Stop();
    return wrote;
}

} // namespace

int main(int argc, char** argv) {
    if (!InsidePrivateNamespace("startup_host"))
        return 1;
    if (argc < 2 || argc > 3)
        return Fail("usage: startup_host.exe udp://GROUP:PORT/ [TRIALS]");
    std::string address = argv[1];
    int trials = argc == 3 ? atoi(argv[2]) : 3;
    if (trials < 1)
        return Fail("TRIALS must be 1 or more");

    std::string error;
    PlayerSession session;
    if (!session.Load(error))
        return Fail(error);
    std::vector<double> play, first, steady, continuous;
    for (int i = 0; i < trials; ++i) {
        if (i > 0)
            Sleep(BetweenTrialsMs);
        Trial t;
        if (!RunTrial(session, address, t))
            return Fail("trial " + std::to_string(i + 1) + ": no second of audio within " +
                        std::to_string(int(AudioLimitSeconds)) + " s of Play");
        play.push_back(t.playMs);
        first.push_back(t.firstMs);
        steady.push_back(t.steadyMs);
        continuous.push_back(t.continuousMs);
    }
    printf("startup_trials: %d\n", trials);
    printf("startup_play_ms: %.0f\n", Median(play));
    printf("startup_ms: %.0f\n", Median(first));
    printf("startup_ms_min: %.0f\n", *std::min_element(first.begin(), first.end()));
    printf("startup_ms_max: %.0f\n", *std::max_element(first.begin(), first.end()));
    printf("startup_steady_ms: %.0f\n", Median(steady));
    printf("startup_continuous_ms: %.0f\n", Median(continuous));
    return 0;
}
