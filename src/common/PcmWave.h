// Integer PCM as a wave format block describes it: a WAVEFORMATEX of WAVE_FORMAT_PCM (or the
// 16-byte PCMWAVEFORMAT before it), or a WAVEFORMATEXTENSIBLE whose subformat is PCM. What the
// source's pin offers and checks, what the sample sink takes and reports, and what the decoder
// chain plays without a decoder are read and built here alike.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <strmif.h>

// {00000001-0000-0010-8000-00AA00389B71}: KSDATAFORMAT_SUBTYPE_PCM, the subformat of integer
// PCM in a WAVEFORMATEXTENSIBLE (the same value as MEDIASUBTYPE_PCM).
inline constexpr GUID pcmSubFormat = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Samples packed in whole bytes, each filling its container (valid bits = container bits).
struct PcmWave {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool extensible = false;
};

// True and wave filled for packed integer PCM of 8 to 32 bits, at least one channel and a
// block of whole frames; false and wave untouched for anything else (a compressed format, a
// float subformat, samples in a wider container, a short block).
bool ReadPcmWave(const BYTE* block, ULONG length, PcmWave* wave);
// The same for an audio media type of MEDIASUBTYPE_PCM with a wave format block.
bool ReadPcmWave(const AM_MEDIA_TYPE& type, PcmWave* wave);

// The plain WAVEFORMATEX of wave (cbSize 0).
WAVEFORMATEX PlainPcmWave(int sampleRate, int channels, int bitsPerSample);
// The WAVEFORMATEXTENSIBLE of wave: cbSize 22, all bits valid, the PCM subformat, and the
// speakers of one channel (front centre) or two (front left and right); no speaker named for
// more.
WAVEFORMATEXTENSIBLE ExtensiblePcmWave(int sampleRate, int channels, int bitsPerSample);
