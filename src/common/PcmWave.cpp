#include "PcmWave.h"

#include <uuids.h>

#include <cstring>

namespace {

// The size of PCMWAVEFORMAT: a WAVEFORMATEX without its cbSize, which PCM may be given in.
constexpr ULONG pcmWaveFormatBytes = 16;
constexpr WORD extensibleExtraBytes = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
static_assert(extensibleExtraBytes == 22, "the extensible part of a wave format");

} // namespace

bool ReadPcmWave(const BYTE* block, ULONG length, PcmWave* wave) {
    if (!block || length < pcmWaveFormatBytes || !wave)
        return false;
    WAVEFORMATEX wfx = {};
    std::memcpy(&wfx, block, length < sizeof wfx ? length : sizeof wfx);
    int validBits = wfx.wBitsPerSample;
    bool extensible = false;
    if (wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        WAVEFORMATEXTENSIBLE ext;
        if (length < sizeof ext || wfx.cbSize < extensibleExtraBytes)
            return false;
        std::memcpy(&ext, block, sizeof ext);
        if (!IsEqualGUID(ext.SubFormat, pcmSubFormat))
            return false;
        validBits = ext.Samples.wValidBitsPerSample;
        extensible = true;
    } else if (wfx.wFormatTag != WAVE_FORMAT_PCM) {
        return false;
    }
    const int bits = wfx.wBitsPerSample;
    if (bits < 8 || bits > 32 || bits % 8 != 0 || validBits != bits || wfx.nChannels < 1 ||
        wfx.nSamplesPerSec == 0 || wfx.nBlockAlign != wfx.nChannels * bits / 8)
        return false;
    wave->sampleRate = static_cast<int>(wfx.nSamplesPerSec);
    wave->channels = wfx.nChannels;
    wave->bitsPerSample = bits;
    wave->extensible = extensible;
    return true;
}

bool ReadPcmWave(const AM_MEDIA_TYPE& type, PcmWave* wave) {
    return IsEqualGUID(type.majortype, MEDIATYPE_Audio) &&
           IsEqualGUID(type.subtype, MEDIASUBTYPE_PCM) &&
           IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) &&
           ReadPcmWave(type.pbFormat, type.cbFormat, wave);
}

WAVEFORMATEX PlainPcmWave(int sampleRate, int channels, int bitsPerSample) {
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<WORD>(channels);
    wfx.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    wfx.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    wfx.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    wfx.cbSize = 0;
    return wfx;
}

WAVEFORMATEXTENSIBLE ExtensiblePcmWave(int sampleRate, int channels, int bitsPerSample) {
    WAVEFORMATEXTENSIBLE ext = {};
    ext.Format = PlainPcmWave(sampleRate, channels, bitsPerSample);
    ext.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    ext.Format.cbSize = extensibleExtraBytes;
    ext.Samples.wValidBitsPerSample = static_cast<WORD>(bitsPerSample);
    ext.dwChannelMask = channels == 1   ? SPEAKER_FRONT_CENTER
                        : channels == 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT
                                        : 0;
    ext.SubFormat = pcmSubFormat;
    return ext;
}
