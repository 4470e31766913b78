// The one status line that the player rewrites in place while it plays.
#pragma once

#include "HostServices.h"

#include <string>

struct StatusView {
    std::string address;
    StreamInfo info;
    int playedMs = 0;
    bool paused = false;
    int peakLeft = 0; // 0 to 32767
    int peakRight = 0;
};

std::string FormatStatus(const StatusView& view);
// A bar of width characters over -48 dB to 0 dB full scale.
std::string LevelBar(int peak, int width);
