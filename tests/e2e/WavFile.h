// Reads back the WAV files that player.exe writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavFile {
    bool valid = false;
    int format = 0; // 1: PCM
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    uint32_t dataSize = 0;     // as the header says
    std::vector<uint8_t> data; // what follows the header
    std::vector<int16_t> Samples() const;
};

WavFile ReadWav(const std::string& path);
