// Reads back the WAV files that player.exe writes: a 44-byte PCM header, or a 68-byte
// WAVE_FORMAT_EXTENSIBLE one for 24-bit samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interleaved 24-bit little-endian samples (as WAV files and raw fixtures hold them),
// sign-extended.
std::vector<int32_t> Samples24(const std::vector<uint8_t>& bytes);

struct WavFile {
    bool valid = false;
    int format = 0; // 1: PCM; 0xfffe: WAVE_FORMAT_EXTENSIBLE
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    // Of WAVE_FORMAT_EXTENSIBLE: the valid bits, the speakers, and whether its subformat is PCM.
    int validBits = 0;
    uint32_t channelMask = 0;
    bool pcmSubFormat = false;
    uint32_t dataSize = 0;     // as the header says
    std::vector<uint8_t> data; // what follows the header
    std::vector<int16_t> Samples() const;
    // The data as 24-bit samples, sign extended.
    std::vector<int32_t> Samples24() const;
};

WavFile ReadWav(const std::string& path);
