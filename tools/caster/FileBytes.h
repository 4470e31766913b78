// A stream file read whole: the caster sends it, and the benchmarks, which build on the
// caster's code, send or decode it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Appends the file's bytes to bytes; false when it cannot be opened.
inline bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return true;
}
