// Media types the sink's tests connect with.
#include "TestTypes.h"

#include <Layer3Format.h>

#include <uuids.h>

#include <algorithm>

CMediaType Mp3Type(DWORD sampleRate, WORD channels, DWORD kbits) {
    const MPEGLAYER3WAVEFORMAT format = Layer3Format(sampleRate, channels, kbits);
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof format);
    type.SetSampleSize(1);
    return type;
}

namespace {
WAVEFORMATEX Pcm(DWORD sampleRate, WORD channels) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    return format;
}
} // namespace

CMediaType PcmType(DWORD sampleRate, WORD channels) {
    WAVEFORMATEX format = Pcm(sampleRate, channels);
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof format);
    type.SetSampleSize(format.nBlockAlign);
    return type;
}

CMediaType TypeWithBlock(const GUID& major, ULONG formatLength) {
    WAVEFORMATEX format = Pcm(22050, 1);
    CMediaType type(&major);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    if (formatLength > 0)
        type.SetFormat(reinterpret_cast<const BYTE*>(&format),
                       std::min<ULONG>(formatLength, sizeof format));
    return type;
}
