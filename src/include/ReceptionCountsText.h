// The reception's datagram counts as the Network page and player.exe's status line show them:
// "2 lost, 14 reordered, 0 duplicate, 0 recovered, jitter 3.1 ms"; nothing for plain datagrams,
// which carry nothing to count them by, and no jitter where there is none.
#pragma once

#include "IReceptionOptions.h"

#include <cstdio>

inline void FormatReceptionCounts(const ReceptionCounts& counts, char* text, int size) {
    if (!text || size <= 0)
        return;
    text[0] = '\0';
    if (!counts.counted)
        return;
    const int used =
        std::snprintf(text, static_cast<size_t>(size),
                      "%ld lost, %ld reordered, %ld duplicate, "
                      "%ld recovered",
                      counts.lost, counts.reordered, counts.duplicates, counts.recovered);
    if (counts.jitterMicroseconds >= 0 && used > 0 && used < size)
        std::snprintf(text + used, static_cast<size_t>(size - used), ", jitter %ld.%ld ms",
                      counts.jitterMicroseconds / 1000, counts.jitterMicroseconds % 1000 / 100);
}

// What the Pro-MPEG FEC beside the stream repairs within the latency (ReceptionCounts::fec), as
// player.exe's status line shows it: "FEC: rows and columns", "FEC: rows", "FEC: columns",
// "FEC: none" (it comes too late); "" when no FEC came.
inline const char* ReceptionFecText(int fec) {
    switch (fec) {
    case ReceptionFecRowsAndColumns:
        return "FEC: rows and columns";
    case ReceptionFecRows:
        return "FEC: rows";
    case ReceptionFecColumns:
        return "FEC: columns";
    case ReceptionFecNone:
        return "FEC: none";
    default:
        return "";
    }
}
