// The inputs every benchmark program takes: a stream file (read by the caster's ReadFileBytes)
// and a udp://host:port/ address.
#pragma once

#include "FileBytes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// "udp://host:port/" or "host:port"; the port must be 1 to 65535.
inline bool ParseStreamAddress(const std::string& address, std::string& host, int& port) {
    size_t from = address.compare(0, 6, "udp://") == 0 ? 6 : 0;
    size_t colon = address.find(':', from);
    if (colon == std::string::npos || colon == from)
        return false;
    host = address.substr(from, colon - from);
    char* end = nullptr;
    long value = strtol(address.c_str() + colon + 1, &end, 10);
    if (end == address.c_str() + colon + 1 || (*end && std::string(end) != "/") || value < 1 ||
        value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// The file's bytes played times times back to back: one longer stream (the benchmark streams
// are bare MPEG frames, so the frames run on across each join).
inline void RepeatBytes(std::vector<uint8_t>& bytes, int times) {
    const std::vector<uint8_t> once(bytes);
    for (int i = 1; i < times; ++i)
        bytes.insert(bytes.end(), once.begin(), once.end());
}

// A count of repetitions from the command line: 1 to 100, else 0.
inline int ParseRepeats(const char* text) {
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    return (end != text && !*end && value >= 1 && value <= 100) ? static_cast<int>(value) : 0;
}
