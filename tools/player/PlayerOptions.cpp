#include "PlayerOptions.h"

#include "OptionTable.h"

namespace {

// A value option of seconds (0 or more) into value.
ToolOption Seconds(const char* name, const char* value, const char* help, double& into) {
    return {name,
            value,
            help,
            [name, &into](const std::string& text, std::string& error) {
                if (ParseNumber(text, into) && into >= 0)
                    return true;
                error = std::string(name) + " needs a number of seconds, not " + text;
                return false;
            },
            {}};
}

ToolOption Text(const char* name, const char* value, const char* help, std::string& into,
                std::vector<std::pair<std::string, std::string>> choices = {}) {
    return {name, value, help,
            [&into](const std::string& text, std::string&) {
                into = text;
                return true;
            },
            std::move(choices)};
}

// The table fills options; the usage and the help are read from a table on defaults.
OptionTable PlayerTable(PlayerOptions& o) {
    ToolOption clock = {"--clock-ppm",
                        "N",
                        "the wav output's clock N parts per million fast (negative: slow)",
                        [&o](const std::string& text, std::string& error) {
                            if (ParseWhole(text, -100000, 100000, o.clockPpm))
                                return true;
                            error = "--clock-ppm must be -100000 to 100000";
                            return false;
                        },
                        {}};
    ToolOption maxBits = {"--max-bits",
                          "N",
                          "the output refuses samples wider than N bits, 16 or 24 (default 24), "
                          "as an output set to 16 bits does",
                          [&o](const std::string& text, std::string& error) {
                              if (ParseWhole(text, 16, 24, o.maxBits) &&
                                  (o.maxBits == 16 || o.maxBits == 24))
                                  return true;
                              error = "--max-bits must be 16 or 24";
                              return false;
                          },
                          {}};
    ToolOption list = {"--list",
                       "",
                       "print the sessions announced on the network (SAP) within 6 s, or "
                       "--seconds N, and exit",
                       [&o](const std::string&, std::string&) { return o.list = true; },
                       {}};
    ToolOption quiet = {"--quiet",
                        "",
                        "no status line, only what happened",
                        [&o](const std::string&, std::string&) { return o.quiet = true; },
                        {}};
    return OptionTable(
        "player.exe",
        "Plays ADDRESS (udp://host:port/, a .sdp file or sap://NAME) through the plug-in, as the "
        "player does.",
        {{"ADDRESS", "the stream to play, for example udp://234.1.1.2:10201/ or "
                     "sap://Radio%20One"}},
        {Text("--plugin", "PATH", "the plug-in to load (default: in_ravel.dll beside player.exe)",
              o.plugin),
         Text("--output", "", "", o.output,
              {{"wav", "write the audio to a WAV file, paced like a sound card (default)"},
               {"device", "play through the sound card"},
               {"null", "take the audio as fast as it comes and keep none"}}),
         Text("--wav", "FILE",
              "the WAV file of --output wav (default out.wav); after a change of rate or "
              "channels the audio goes on in FILE-2.wav, FILE-3.wav, ...",
              o.wav),
         Seconds("--seconds", "N", "stop after N seconds of audio have played (default: Ctrl+C)",
                 o.seconds),
         Seconds("--pause-at", "S", "pause S seconds after playing began", o.pauseAt),
         Seconds("--resume-at", "S", "resume S seconds after playing began (needs --pause-at)",
                 o.resumeAt),
         Seconds("--idle", "S", "stop when no audio has come for S seconds", o.idle),
         Text("--dsp", "", "", o.dsp,
              {{"gain", "a DSP plug-in that halves every sample"},
               {"stretch", "a DSP plug-in that plays every frame twice"}}),
         clock, maxBits, list, quiet});
}

// What the options mean together.
bool CheckCombination(const PlayerOptions& options, std::string& error) {
    if (options.list && !options.address.empty())
        error = "--list takes no ADDRESS";
    else if (options.clockPpm != 0 && options.output != "wav")
        error = "--clock-ppm paces the wav output only";
    else if (options.resumeAt >= 0 && options.pauseAt < 0)
        error = "--resume-at needs --pause-at";
    else if (options.resumeAt >= 0 && options.resumeAt <= options.pauseAt)
        error = "--resume-at must come after --pause-at";
    return error.empty();
}

} // namespace

std::string PlayerUsage() {
    PlayerOptions defaults;
    return PlayerTable(defaults).Usage();
}

std::string PlayerHelp() {
    PlayerOptions defaults;
    return PlayerTable(defaults).Help();
}

bool ParsePlayerOptions(int argc, char** argv, PlayerOptions& options, std::string& error) {
    std::vector<std::string> given;
    if (!PlayerTable(options).Parse(argc, argv, given, options.help, error))
        return false;
    if (options.help)
        return true;
    if (options.list && given.empty())
        return true;
    if (given.empty()) {
        error = "ADDRESS is needed, for example udp://234.1.1.2:10201/";
        return false;
    }
    options.address = given[0];
    return CheckCombination(options, error);
}
