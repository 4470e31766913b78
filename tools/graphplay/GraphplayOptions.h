// graphplay.exe's command line.
#pragma once

#include <string>

struct GraphplayOptions {
    double seconds = 10;
    std::string renderer = "default"; // default: the system's audio renderer; sink: Pcmdock
    std::string wav;                  // the sink's WAV file
    std::string address;
    bool help = false; // --help or -h: print graphplayHelp and exit
};

// False with a message in error when the arguments do not make a command.
bool ParseGraphplayOptions(int argc, char** argv, GraphplayOptions* options, std::string* error);

extern const char graphplayUsage[];
// The usage and every option, one line each.
extern const char graphplayHelp[];
