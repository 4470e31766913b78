// The player's command line.
#pragma once

#include <string>

struct PlayerOptions {
    std::string plugin; // empty: in_ravel.dll beside player.exe
    std::string output = "wav";
    std::string wav = "out.wav";
    double seconds = 0;   // 0: until Ctrl+C
    double pauseAt = -1;  // seconds since playing began; -1: never
    double resumeAt = -1; // seconds since playing began; -1: never
    double idle = 0;      // stop after this long without audio; 0: never
    std::string dsp;      // empty: no DSP; "gain" or "stretch"
    bool quiet = false;
    // --list: print the announced sessions heard within the seconds (6 when none are given).
    bool list = false;
    // The wav output's clock this many parts per million fast (negative: slow).
    int clockPpm = 0;
    // The widest samples the output takes: 16 refuses a 24-bit Open, as an output set to 16
    // bits does.
    int maxBits = 24;
    std::string address;
    bool help = false; // --help or -h: print PlayerHelp() and exit
};

bool ParsePlayerOptions(int argc, char** argv, PlayerOptions& options, std::string& error);
// The usage line and the argument, for a command line refused.
std::string PlayerUsage();
// The usage and every option, one line each.
std::string PlayerHelp();
