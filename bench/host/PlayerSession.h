// The plug-in loaded from beside the benchmark, with the player's host services attached and
// a TimedOutput (its own, or one paced like a sound card) as its output module, ready to Play.
#pragma once

#include "PluginHost.h"
#include "TimedOutput.h"

#include <string>

class PlayerSession {
public:
    PlayerSession() : output(&ownOutput) {}
    explicit PlayerSession(TimedOutput& output) : output(&output) {}
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    bool Load(std::string& error);
    // The module's Play: 0, or -1 when no stream came or the graph could not be built.
    int Play(const std::string& address);
    void Stop();
    TimedOutput& Output() { return *output; }
    void PumpMessages() { host.PumpMessages(); }

private:
    PluginHost host;
    TimedOutput ownOutput;
    TimedOutput* output;
    bool initialised = false;
};
