#include "GraphplayOptions.h"

#include <cstdlib>
#include <cstring>

const char graphplayUsage[] =
    "usage: graphplay.exe [--seconds N] [--renderer default|sink --wav FILE] ADDRESS";

const char graphplayHelp[] =
    "usage: graphplay.exe [--seconds N] [--renderer default|sink --wav FILE] ADDRESS\n"
    "Renders ADDRESS (udp://host:port/, or a .sdp file) as a DirectShow player's RenderFile\n"
    "does, step by step.\n"
    "  --seconds N          run the graph for N seconds (default 10)\n"
    "  --renderer default   play through the system's audio renderer (the default)\n"
    "  --renderer sink      put the sample sink behind the decoder instead (needs --wav)\n"
    "  --wav FILE           the WAV file the sample sink writes\n"
    "  -h, --help           print this help and exit\n";

bool ParseGraphplayOptions(int argc, char** argv, GraphplayOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options->help = true;
            return true;
        }
        if (std::strcmp(arg, "--seconds") == 0 && hasValue) {
            char* end = nullptr;
            options->seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || options->seconds <= 0) {
                *error = "--seconds needs a positive number";
                return false;
            }
        } else if (std::strcmp(arg, "--renderer") == 0 && hasValue) {
            options->renderer = argv[++i];
            if (options->renderer != "default" && options->renderer != "sink") {
                *error = "--renderer is default or sink";
                return false;
            }
        } else if (std::strcmp(arg, "--wav") == 0 && hasValue) {
            options->wav = argv[++i];
        } else if (arg[0] == '-' && arg[1] == '-') {
            *error = std::string("unknown option or missing value: ") + arg;
            return false;
        } else if (options->address.empty()) {
            options->address = arg;
        } else {
            *error = "one address only";
            return false;
        }
    }
    if (options->address.empty()) {
        *error = "no address";
        return false;
    }
    if (options->renderer == "sink" && options->wav.empty()) {
        *error = "--renderer sink needs --wav FILE";
        return false;
    }
    return true;
}
