#include "PlayerOptions.h"

#include <cstdlib>

namespace {

bool ParseSeconds(const char* text, double& value) {
    char* end = nullptr;
    value = strtod(text, &end);
    return *text && !*end && value >= 0;
}

} // namespace

const char* PlayerUsage() {
    return "usage: player.exe [--plugin PATH] [--output wav|device|null] [--wav FILE]\n"
           "                  [--seconds N] [--pause-at S --resume-at S] [--idle S]\n"
           "                  [--dsp gain|stretch] [--clock-ppm N] [--quiet] ADDRESS\n"
           "  --seconds N    stop after N seconds of audio have played (default: Ctrl+C)\n"
           "  --clock-ppm N  the wav output's clock N parts per million fast (negative: slow)\n"
           "  --pause-at S   pause S seconds after playing began; --resume-at S resumes\n"
           "  --idle S       stop when no audio has come for S seconds\n"
           "  --dsp gain     a DSP that halves every sample; --dsp stretch plays every frame\n"
           "                 twice\n";
}

const char* PlayerHelp() {
    return "usage: player.exe [--plugin PATH] [--output wav|device|null] [--wav FILE]\n"
           "                  [--seconds N] [--pause-at S --resume-at S] [--idle S]\n"
           "                  [--dsp gain|stretch] [--quiet] ADDRESS\n"
           "Plays ADDRESS (udp://host:port/) through the plug-in, as the player does.\n"
           "  --plugin PATH     the plug-in to load (default: in_ravel.dll beside player.exe)\n"
           "  --output wav      write the audio to a WAV file, paced like a sound card (default)\n"
           "  --output device   play through the sound card\n"
           "  --output null     take the audio as fast as it comes and keep none\n"
           "  --wav FILE        the WAV file of --output wav (default out.wav)\n"
           "  --seconds N       stop after N seconds of audio have played (default: Ctrl+C)\n"
           "  --pause-at S      pause S seconds after playing began\n"
           "  --resume-at S     resume S seconds after playing began (needs --pause-at)\n"
           "  --idle S          stop when no audio has come for S seconds\n"
           "  --dsp gain        a DSP plug-in that halves every sample\n"
           "  --dsp stretch     a DSP plug-in that plays every frame twice\n"
           "  --quiet           no status line, only what happened\n"
           "  -h, --help        print this help and exit\n";
}

bool ParsePlayerOptions(int argc, char** argv, PlayerOptions& options, std::string& error) {
    bool haveAddress = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
        if (arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        bool takesValue = arg == "--plugin" || arg == "--output" || arg == "--wav" ||
                          arg == "--seconds" || arg == "--pause-at" || arg == "--resume-at" ||
                          arg == "--idle" || arg == "--dsp" || arg == "--clock-ppm";
        if (takesValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            const char* value = argv[++i];
            bool ok = true;
            if (arg == "--plugin")
                options.plugin = value;
            else if (arg == "--wav")
                options.wav = value;
            else if (arg == "--output")
                options.output = value;
            else if (arg == "--dsp")
                options.dsp = value;
            else if (arg == "--clock-ppm") {
                char* end = nullptr;
                const long ppm = std::strtol(value, &end, 10);
                if (end == value || *end != '\0' || ppm < -100000 || ppm > 100000) {
                    error = "--clock-ppm must be -100000 to 100000";
                    return false;
                }
                options.clockPpm = static_cast<int>(ppm);
            } else if (arg == "--seconds")
                ok = ParseSeconds(value, options.seconds);
            else if (arg == "--pause-at")
                ok = ParseSeconds(value, options.pauseAt);
            else if (arg == "--resume-at")
                ok = ParseSeconds(value, options.resumeAt);
            else
                ok = ParseSeconds(value, options.idle);
            if (!ok) {
                error = arg + " needs a number of seconds, not " + value;
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (!haveAddress) {
            options.address = arg;
            haveAddress = true;
        } else {
            error = "only one ADDRESS is played";
            return false;
        }
    }
    if (!haveAddress) {
        error = "ADDRESS is needed, for example udp://234.1.1.2:10201/";
        return false;
    }
    if (options.output != "wav" && options.output != "device" && options.output != "null") {
        error = "--output must be wav, device or null";
        return false;
    }
    if (!options.dsp.empty() && options.dsp != "gain" && options.dsp != "stretch") {
        error = "--dsp must be gain or stretch";
        return false;
    }
    if (options.clockPpm != 0 && options.output != "wav") {
        error = "--clock-ppm paces the wav output only";
        return false;
    }
    if (options.resumeAt >= 0 && options.pauseAt < 0) {
        error = "--resume-at needs --pause-at";
        return false;
    }
    if (options.resumeAt >= 0 && options.resumeAt <= options.pauseAt) {
        error = "--resume-at must come after --pause-at";
        return false;
    }
    return true;
}
