// The plug-in loaded from beside the benchmark, with the player's host services attached and
// a TimedOutput as its output module, ready to Play.
#pragma once

#include "PluginHost.h"
#include "TimedOutput.h"

#include <string>

class PlayerSession {
public:
    PlayerSession() = default;
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    bool Load(std::string& error);
    // The module's Play: 0, or -1 when no stream came or the graph could not be built.
    int Play(const std::string& address);
    void Stop();
    TimedOutput& Output() { return output; }
    void PumpMessages() { host.PumpMessages(); }

private:
    PluginHost host;
    TimedOutput output;
    bool initialised = false;
};
