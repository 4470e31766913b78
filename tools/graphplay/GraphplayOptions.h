// graphplay.exe's command line, from one option table (tools/options): its usage, its help
// and its parser.
#pragma once

#include <string>

struct GraphplayOptions {
    double seconds = 10;
    std::string renderer = "default"; // default: the system's audio renderer; sink: Pcmdock
    std::string wav;                  // the sink's WAV file
    std::string address;
    bool help = false; // --help or -h: print GraphplayHelp() and exit
};

// False with a message in error when the arguments do not make a command.
bool ParseGraphplayOptions(int argc, char** argv, GraphplayOptions* options, std::string* error);

// The usage line and the argument, for a command line refused.
std::string GraphplayUsage();
// The usage and every option and choice, one line each.
std::string GraphplayHelp();
