// player.exe: a console host that stands in for the player. It loads the input plug-in,
// fills the host's side of its module table, plays one address and shows a status line.
#include "ConsoleText.h"
#include "DeviceOutput.h"
#include "HostServices.h"
#include "NullOutput.h"
#include "PlayerOptions.h"
#include "SessionListing.h"
#include "PluginHost.h"
#include "StatusLine.h"
#include "WavOutput.h"

#include "ModuleText.h"
#include "Utf8Text.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::atomic<bool> interrupted{false};
// Wakes the host thread's wait at once on Ctrl+C.
HANDLE interruptEvent = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
    interrupted = true;
    if (interruptEvent)
        SetEvent(interruptEvent);
    return TRUE;
}

// How often a quiet player looks at the played and written times when no other deadline comes
// sooner.
constexpr DWORD QuietPeriodMs = 250;

// Blocks as the player's message loop does, until a message for this thread, Ctrl+C, or
// timeoutMs.
void WaitForWork(DWORD timeoutMs) {
    MsgWaitForMultipleObjectsEx(interruptEvent ? 1 : 0, interruptEvent ? &interruptEvent : nullptr,
                                timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

// Milliseconds from now until deadlineMs after tick, 0 when it has passed.
DWORD MsUntil(DWORD tick, double deadlineMs) {
    double left = deadlineMs - double(GetTickCount() - tick);
    return left <= 0 ? 0 : DWORD(left + 0.999);
}

std::unique_ptr<Output> MakeOutput(const PlayerOptions& options) {
    if (options.output == "device")
        return std::make_unique<DeviceOutput>();
    if (options.output == "null")
        return std::make_unique<NullOutput>();
    return std::make_unique<WavOutput>(options.wav, options.clockPpm);
}

double SecondsSince(DWORD tick) {
    return (GetTickCount() - tick) / 1000.0;
}

enum class StopReason { Seconds, Idle, Interrupted };

// Drives the playing module until one of the stop conditions holds; every module entry is
// called on this thread.
StopReason RunPlayback(const PlayerOptions& options, PluginHost& host, StatusWriter& status) {
    In_Module* module = host.Module();
    HostServices& services = HostServices::Instance();
    DWORD started = GetTickCount();
    DWORD lastStatus = 0;
    // Idle time counts from the start, from a resume, or from the last block written.
    DWORD idleFrom = started;
    long long writtenSeen = 0;
    bool paused = false, resumed = false;
    int shownLeft = 0, shownRight = 0;
    // As the player, which asks for the playing entry's title again: a transport stream's
    // service name comes with its SDT, after the Play.
    std::string shownTitle = ModuleText::Title(*module, "", nullptr);
    auto showStatus = [&](int playedMs) {
        lastStatus = GetTickCount();
        const std::string title = ModuleText::Title(*module, "", nullptr);
        if (title != shownTitle) {
            shownTitle = title;
            status.Finish();
            WriteText(stdout, "player: title \"" + title + "\"\n");
        }
        StatusView view;
        view.address = CodePageToUtf8(options.address.c_str(), CP_ACP);
        view.info = services.GetStreamInfo();
        view.playedMs = playedMs;
        view.paused = module->IsPaused() == 1;
        services.TakeLevels(view.peakLeft, view.peakRight);
        ReadReceptionStatus(host.Library(), view);
        // Peaks fall back slowly, as a meter's needle does, instead of flickering to zero
        // between blocks.
        shownLeft = std::max(view.peakLeft, shownLeft * 3 / 4);
        shownRight = std::max(view.peakRight, shownRight * 3 / 4);
        view.peakLeft = shownLeft;
        view.peakRight = shownRight;
        status.Write(FormatStatus(view));
    };
    // A log's last status line is the state at the stop; on a console the last redraw shows it.
    auto stop = [&](StopReason reason) {
        if (!options.quiet && !status.InPlace())
            showStatus(module->GetOutputTime());
        return reason;
    };
    for (;;) {
        host.PumpMessages();
        if (interrupted)
            return stop(StopReason::Interrupted);
        double elapsed = SecondsSince(started);
        if (options.pauseAt >= 0 && !paused && !resumed && elapsed >= options.pauseAt) {
            module->Pause();
            paused = true;
            printf("player: paused at %.3f s played\n", module->GetOutputTime() / 1000.0);
            fflush(stdout);
        }
        if (paused && options.resumeAt >= 0 && elapsed >= options.resumeAt) {
            // The played time here against the pause's shows whether the output stood still.
            printf("player: resuming at %.3f s played\n", module->GetOutputTime() / 1000.0);
            fflush(stdout);
            module->UnPause();
            paused = false;
            resumed = true;
            idleFrom = GetTickCount();
        }
        int playedMs = module->GetOutputTime();
        if (options.seconds > 0 && playedMs >= options.seconds * 1000)
            return stop(StopReason::Seconds);
        long long written = services.WrittenBytes();
        if (written != writtenSeen || paused) {
            writtenSeen = written;
            idleFrom = GetTickCount();
        }
        if (options.idle > 0 && SecondsSince(idleFrom) >= options.idle)
            return stop(StopReason::Idle);

        if (!options.quiet && (lastStatus == 0 || GetTickCount() - lastStatus >= status.PeriodMs()))
            showStatus(playedMs);

        // Sleep until the soonest thing due: the status line, a pause or resume, the moment
        // the requested seconds will have played at the real-time rate, or the idle limit.
        DWORD wait = options.quiet ? QuietPeriodMs : MsUntil(lastStatus, status.PeriodMs());
        if (options.pauseAt >= 0 && !paused && !resumed)
            wait = std::min(wait, MsUntil(started, options.pauseAt * 1000));
        if (paused && options.resumeAt >= 0)
            wait = std::min(wait, MsUntil(started, options.resumeAt * 1000));
        if (options.seconds > 0 && !paused)
            wait = std::min(wait, DWORD(std::max(0.0, options.seconds * 1000 - playedMs)));
        if (options.idle > 0)
            wait = std::min(wait, MsUntil(idleFrom, options.idle * 1000));
        WaitForWork(wait);
    }
}

void PrintSummary(const PlayerOptions& options, Output& output, int playedMs, StopReason reason) {
    HostServices& s = HostServices::Instance();
    StreamInfo info = s.GetStreamInfo();
    OutputFormat format = s.GetOutputFormat();
    VisualisationSetup vis = s.GetVisualisationSetup();
    printf("player: stream %d kbit/s, %d kHz, %d channels\n", info.kbps, info.kHz, info.channels);
    printf("player: output %d Hz, %d channels, %d bits (%s%s%s)\n", format.sampleRate,
           format.channels, format.bitsPerSample, output.Name(), options.output == "wav" ? " " : "",
           options.output == "wav" ? options.wav.c_str() : "");
    if (s.refusedOpens > 0)
        printf("player: the output refused samples over %d bits %d times\n", options.maxBits,
               s.refusedOpens.load());
    printf("player: visualisation %d Hz, %d channels, latency %d ms\n", vis.sampleRate,
           vis.channels, vis.latency);
    printf("player: played %.2f s of audio, %.2f s written\n", playedMs / 1000.0,
           output.GetWrittenTime() / 1000.0);
    printf("player: %d blocks written, %d fed to the spectrum, %d to the oscilloscope\n",
           s.writes.load(), s.saBlocks.load(), s.vsaBlocks.load());
    if (!options.dsp.empty())
        printf("player: dsp %s applied to %d blocks\n", options.dsp.c_str(), s.dspBlocks.load());
    const char* why = reason == StopReason::Seconds ? "the requested seconds have played"
                      : reason == StopReason::Idle  ? "no more audio came"
                                                    : "interrupted";
    printf("player: stopped: %s\n", why);
}

// Hands the address to the plug-in's Play, in the module's text form; false (with what the
// plug-in and the output said) when it did not take it. Prints the title the plug-in gives.
bool StartPlay(In_Module* module, const PluginHost& host, const Output& output,
               const PlayerOptions& options) {
    const char* description = module->description ? module->description : "the plug-in";
    // The command line comes in the ANSI code page.
    const std::string address = CodePageToUtf8(options.address.c_str(), CP_ACP);
    if (!ModuleText::IsOurFile(*module, address)) {
        WriteText(stderr, "player: " + std::string(description) + " does not take " + address +
                              " (it plays udp:// addresses)\n");
        return false;
    }
    WriteText(stdout, "player: opening " + address + " with " + description + "\n");
    if (ModuleText::Play(*module, address) != 0) {
        WriteText(stderr, "player: Play answered -1 for " + address + ": " +
                              ModuleText::FromModule(*module, PlayRefusalText(host.Library())) +
                              ".\n");
        if (!output.Error().empty())
            fprintf(stderr, "player: output: %s\n", output.Error().c_str());
        return false;
    }
    int lengthMs = 0;
    WriteText(stdout, "player: title \"" + ModuleText::Title(*module, "", &lengthMs) + "\"\n");
    return true;
}

// Lets the sound card play what it still holds, at most its buffer's length.
void DrainDevice(In_Module* module, PluginHost& host, Output& output) {
    const DWORD start = GetTickCount();
    for (;;) {
        const int left = output.GetWrittenTime() - 50 - module->GetOutputTime();
        const DWORD bound = MsUntil(start, 3000);
        if (left <= 0 || bound == 0)
            break;
        WaitForWork(std::min(DWORD(left), bound));
        host.PumpMessages();
    }
}

// Plays the address until the options say stop: the exit code.
int Play(const PlayerOptions& options, PluginHost& host, Output& output) {
    In_Module* module = host.Module();
    HostServices::Instance().Attach(module, host.Window(), host.Library(), &output);
    HostServices::Instance().SetMaxBits(options.maxBits);
    HostServices::Instance().SetDsp(options.dsp == "gain"      ? HostDsp::Gain
                                    : options.dsp == "stretch" ? HostDsp::Stretch
                                                               : HostDsp::None);
    module->Init();
    interruptEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    if (!StartPlay(module, host, output, options)) {
        module->Quit();
        return 1;
    }
    StatusWriter status;
    const StopReason reason = RunPlayback(options, host, status);
    if (reason == StopReason::Idle && options.output == "device")
        DrainDevice(module, host, output);
    const int playedMs = module->GetOutputTime();
    module->Stop();
    module->Quit();
    status.Finish();
    PrintSummary(options, output, playedMs, reason);
    // A plug-in that breaks the host's rules plays wrong or not at all in the real player.
    const std::vector<std::string> breaches = HostServices::Instance().Breaches();
    for (const std::string& breach : breaches)
        fprintf(stderr, "player: the plug-in broke the host's rules: %s\n", breach.c_str());
    return breaches.empty() ? 0 : 4;
}

} // namespace

int main(int argc, char** argv) {
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc, argv, options, error)) {
        fprintf(stderr, "player: %s\n%s", error.c_str(), PlayerUsage().c_str());
        return 2;
    }
    if (options.help) {
        printf("%s", PlayerHelp().c_str());
        return 0;
    }
    if (options.list)
        return ListAnnouncedSessions(options.seconds > 0 ? options.seconds : 6);
    const std::string pluginPath = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
    PluginHost host;
    if (!host.Load(pluginPath, error)) {
        fprintf(stderr, "player: %s\n", error.c_str());
        return 3;
    }
    std::unique_ptr<Output> output = MakeOutput(options);
    return Play(options, host, *output);
}
