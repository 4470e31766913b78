#include "StatusLine.h"

#include <cmath>
#include <cstdio>

std::string LevelBar(int peak, int width) {
    double db = peak > 0 ? 20 * std::log10(peak / 32767.0) : -100;
    int filled = int((db + 48) / 48 * width + 0.5);
    filled = filled < 0 ? 0 : filled > width ? width : filled;
    return std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.');
}

std::string FormatStatus(const StatusView& v) {
    char info[64] = "waiting for stream info";
    if (v.info.known)
        snprintf(info, sizeof info, "%d kbit/s, %d kHz, %s", v.info.kbps, v.info.kHz,
                 v.info.channels == 1   ? "mono"
                 : v.info.channels == 2 ? "stereo"
                                        : "? ch");
    int seconds = v.playedMs / 1000;
    char line[256];
    snprintf(line, sizeof line, "%s  %s  %d:%02d.%d  L[%s] R[%s]%s", v.address.c_str(), info,
             seconds / 60, seconds % 60, (v.playedMs % 1000) / 100,
             LevelBar(v.peakLeft, 16).c_str(), LevelBar(v.peakRight, 16).c_str(),
             v.paused ? "  paused" : "");
    return line;
}
