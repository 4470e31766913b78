// The AAC media types around the stream's config.
#include "AacStreamType.h"

#include <AacMediaTypes.h>

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

namespace {

// A typical bit rate for each channel a stream decodes to: LC at 64 kbit/s, HE-AAC at half.
DWORD NominalBitsPerChannel(const AacAudioConfig& config) {
    return config.sbr ? 32000 : 64000;
}

WAVEFORMATEX AacWaveFormat(WORD tag, DWORD rate, int channels, DWORD bytesPerSec, int extra) {
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = tag;
    wfx.nChannels = static_cast<WORD>(channels);
    wfx.nSamplesPerSec = rate;
    wfx.nAvgBytesPerSec = bytesPerSec;
    wfx.nBlockAlign = 1;
    // For the HE-AAC type, the decoder's output depth.
    wfx.wBitsPerSample = 16;
    wfx.cbSize = static_cast<WORD>(extra);
    return wfx;
}

// The wave format, then tailLength bytes of tail (HEAACWAVEINFO's) and the config when
// withConfig, as one format block.
HRESULT SetBlock(CMediaType* type, const WAVEFORMATEX& wfx, const BYTE* tail, int tailLength,
                 const AacStream& stream, bool withConfig) {
    BYTE block[sizeof(WAVEFORMATEX) + HeAacInfoTailSize + AacStream::MaxConfig];
    ULONG length = 0;
    auto put = [&](const void* bytes, int n) {
        if (n > 0)
            std::memcpy(block + length, bytes, n);
        length += n;
    };
    put(&wfx, sizeof wfx);
    put(tail, tailLength);
    if (withConfig)
        put(stream.configBytes, stream.configLength);
    return type->SetFormat(block, length) ? S_OK : E_OUTOFMEMORY;
}

HRESULT HeAacBlock(const AacStream& stream, DWORD bytesPerSec, CMediaType* type) {
    const AacAudioConfig& c = stream.config;
    HEAACWAVEINFO info = {};
    info.wfx = AacWaveFormat(WAVE_FORMAT_MPEG_HEAAC, c.coreRate, c.coreChannels, bytesPerSec,
                             HeAacInfoTailSize + stream.configLength);
    info.wPayloadType = stream.carriage == AacCarriage::Adts ? HeAacPayloadAdts : HeAacPayloadRaw;
    info.wAudioProfileLevelIndication = HeAacProfileNotSpecified;
    info.wStructType = HeAacStructWithConfig;
    const BYTE* tail = reinterpret_cast<const BYTE*>(&info) + sizeof(WAVEFORMATEX);
    return SetBlock(type, info.wfx, tail, HeAacInfoTailSize, stream, true);
}

// The subtypes in the order they are offered.
const GUID* SubtypeAt(const AacStream& stream, int position) {
    static const GUID* const adts[] = {&MEDIASUBTYPE_MPEG_ADTS_AAC, &MEDIASUBTYPE_MPEG_HEAAC};
    static const GUID* const raw[] = {&MEDIASUBTYPE_RAW_AAC1, &MEDIASUBTYPE_MPEG_HEAAC};
    if (position < 0 || position >= 2)
        return nullptr;
    return stream.carriage == AacCarriage::Adts ? adts[position] : raw[position];
}

} // namespace

DWORD AacNominalBytesPerSec(const AacStream& stream) {
    return NominalBitsPerChannel(stream.config) * stream.config.outputChannels / 8;
}

HRESULT BuildAacMediaType(const AacStream& stream, DWORD bytesPerSec, int position,
                          CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    const GUID* subtype = SubtypeAt(stream, position);
    if (!subtype)
        return VFW_S_NO_MORE_ITEMS;
    CMediaType built;
    built.InitMediaType();
    built.SetType(&MEDIATYPE_Audio);
    built.SetSubtype(subtype);
    // One access unit (or ADTS frame) per sample, of any length.
    built.bFixedSizeSamples = FALSE;
    built.lSampleSize = 1;
    built.bTemporalCompression = FALSE;
    built.SetFormatType(&FORMAT_WaveFormatEx);
    const AacAudioConfig& c = stream.config;
    HRESULT hr = S_OK;
    if (*subtype == MEDIASUBTYPE_MPEG_HEAAC)
        hr = HeAacBlock(stream, bytesPerSec, &built);
    else if (*subtype == MEDIASUBTYPE_RAW_AAC1)
        hr = SetBlock(&built,
                      AacWaveFormat(WAVE_FORMAT_RAW_AAC1, c.outputRate, c.outputChannels,
                                    bytesPerSec, stream.configLength),
                      nullptr, 0, stream, true);
    else
        // ADTS frames describe themselves: the wave format alone.
        hr = SetBlock(
            &built,
            AacWaveFormat(WAVE_FORMAT_MPEG_ADTS_AAC, c.coreRate, c.coreChannels, bytesPerSec, 0),
            nullptr, 0, stream, false);
    if (FAILED(hr))
        return hr;
    return type->Set(built);
}

bool IsAacStreamType(const AacStream& stream, const GUID& major, const GUID& subtype) {
    if (major != MEDIATYPE_Audio)
        return false;
    for (int position = 0; const GUID* offered = SubtypeAt(stream, position); ++position)
        if (subtype == *offered)
            return true;
    return false;
}
