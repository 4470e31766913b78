// The one status line that the player rewrites in place while it plays.
#pragma once

#include "HostServices.h"

#include <windows.h>

#include <string>

struct StatusView {
    std::string address;
    StreamInfo info;
    int playedMs = 0;
    bool paused = false;
    int peakLeft = 0; // 0 to 32767
    int peakRight = 0;
    // The source's reception, from the plug-in's status export; shown when it is silent or
    // has joined again.
    bool hasReception = false;
    int secondsSinceDatagram = -1; // -1: nothing taken yet
    int rejoins = 0;
};

std::string FormatStatus(const StatusView& view);
// Fills the reception part of view from the plug-in's status export (nothing when the plug-in
// has none or plays nothing).
void ReadReceptionStatus(HMODULE plugin, StatusView& view);
// A bar of width characters over -48 dB to 0 dB full scale.
std::string LevelBar(int peak, int width);
