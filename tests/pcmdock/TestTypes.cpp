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
WAVEFORMATEX Pcm(DWORD sampleRate, WORD channels, WORD bits = 16) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    return format;
}

CMediaType PcmTypeOf(const BYTE* block, ULONG length, WORD blockAlign) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(block, length);
    type.SetSampleSize(blockAlign);
    return type;
}
} // namespace

CMediaType PcmType(DWORD sampleRate, WORD channels, WORD bits) {
    WAVEFORMATEX format = Pcm(sampleRate, channels, bits);
    return PcmTypeOf(reinterpret_cast<const BYTE*>(&format), sizeof format, format.nBlockAlign);
}

CMediaType ExtensibleType(DWORD sampleRate, WORD channels, WORD bits, WORD validBits,
                          const GUID& subFormat) {
    WAVEFORMATEXTENSIBLE format = {};
    format.Format = Pcm(sampleRate, channels, bits);
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.cbSize = sizeof format - sizeof format.Format;
    format.Samples.wValidBitsPerSample = validBits;
    format.dwChannelMask = channels == 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT : 0;
    format.SubFormat = subFormat;
    return PcmTypeOf(reinterpret_cast<const BYTE*>(&format), sizeof format,
                     format.Format.nBlockAlign);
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
