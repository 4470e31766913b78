// The AAC media types of the decoder's input pin.
#include "AacInputFormat.h"

#include "AacCoreConfig.h"

#include <AacMediaTypes.h>
#include <ComPtr.h>

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

namespace {

// The wave format, when the type is audio with a block that holds it and its extra bytes.
bool ReadWaveFormat(const CMediaType& type, WAVEFORMATEX* wfx) {
    if (!IsEqualGUID(*type.Type(), MEDIATYPE_Audio) ||
        !IsEqualGUID(*type.FormatType(), FORMAT_WaveFormatEx) || !type.Format() ||
        type.FormatLength() < sizeof(WAVEFORMATEX))
        return false;
    std::memcpy(wfx, type.Format(), sizeof *wfx);
    return sizeof(WAVEFORMATEX) + wfx->cbSize <= type.FormatLength() && wfx->nChannels > 0 &&
           wfx->nSamplesPerSec > 0;
}

std::vector<std::uint8_t> BytesAfter(const CMediaType& type, ULONG offset, const WAVEFORMATEX& w) {
    const ULONG end = sizeof(WAVEFORMATEX) + w.cbSize;
    if (offset >= end)
        return {};
    return std::vector<std::uint8_t>(type.Format() + offset, type.Format() + end);
}

// The payload type, profile and config of each subtype; false when the type is none of them.
bool ReadSubtype(const CMediaType& type, const WAVEFORMATEX& wfx, AacInputFormat* f) {
    const GUID& subtype = *type.Subtype();
    f->profileLevel = HeAacProfileNotSpecified;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_MPEG_ADTS_AAC)) {
        f->payloadType = HeAacPayloadAdts;
        f->config = BytesAfter(type, sizeof(WAVEFORMATEX), wfx);
    } else if (IsEqualGUID(subtype, MEDIASUBTYPE_RAW_AAC1)) {
        f->payloadType = HeAacPayloadRaw;
        f->config = BytesAfter(type, sizeof(WAVEFORMATEX), wfx);
    } else if (IsEqualGUID(subtype, MEDIASUBTYPE_MPEG_LOAS)) {
        f->payloadType = HeAacPayloadLoas;
        f->config = BytesAfter(type, sizeof(WAVEFORMATEX), wfx);
    } else if (IsEqualGUID(subtype, MEDIASUBTYPE_MPEG_HEAAC)) {
        if (sizeof(WAVEFORMATEX) + wfx.cbSize < sizeof(HEAACWAVEINFO))
            return false;
        HEAACWAVEINFO info;
        std::memcpy(&info, type.Format(), sizeof info);
        if (info.wPayloadType != HeAacPayloadRaw && info.wPayloadType != HeAacPayloadAdts &&
            info.wPayloadType != HeAacPayloadLoas)
            return false;
        f->payloadType = info.wPayloadType;
        f->profileLevel = info.wAudioProfileLevelIndication;
        f->config = BytesAfter(type, sizeof(HEAACWAVEINFO), wfx);
    } else {
        return false;
    }
    return true;
}

} // namespace

HRESULT ReadAacInputFormat(const CMediaType& type, AacInputFormat* format) {
    WAVEFORMATEX wfx;
    AacInputFormat f;
    if (!ReadWaveFormat(type, &wfx) || !ReadSubtype(type, wfx, &f))
        return VFW_E_TYPE_NOT_ACCEPTED;
    f.coreRate = wfx.nSamplesPerSec;
    f.channels = wfx.nChannels;
    // Raw access units say nothing of their stream: without a config they cannot be decoded.
    if (f.payloadType == HeAacPayloadRaw && f.config.size() < 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (f.payloadType == HeAacPayloadAdts && f.config.empty()) {
        f.config = LowComplexityConfig(wfx.nSamplesPerSec, wfx.nChannels);
        f.configFromHeader = true;
    }
    if (!f.config.empty()) {
        // The MFT takes the core's rate and channels; RAW_AAC1's wave format has the decoded.
        const AacCoreFormat core = ReadAudioSpecificConfig(f.config.data(), f.config.size());
        if (core.objectType == 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        f.coreRate = core.coreRate;
        if (core.channelConfiguration >= 1 && core.channelConfiguration <= 7)
            f.channels =
                static_cast<WORD>(core.channelConfiguration == 7 ? 8 : core.channelConfiguration);
    }
    *format = std::move(f);
    return S_OK;
}

bool TakeAdtsHeaderConfig(const BYTE* data, long length, AacInputFormat* format) {
    if (!format->configFromHeader || length < 7)
        return false;
    std::vector<std::uint8_t> config = ConfigFromAdtsHeader(data, static_cast<std::size_t>(length));
    if (config.empty())
        return false;
    format->configFromHeader = false;
    if (config == format->config)
        return false;
    const AacCoreFormat core = ReadAudioSpecificConfig(config.data(), config.size());
    format->config = std::move(config);
    format->coreRate = core.coreRate;
    if (core.channelConfiguration >= 1 && core.channelConfiguration <= 7)
        format->channels =
            static_cast<WORD>(core.channelConfiguration == 7 ? 8 : core.channelConfiguration);
    return true;
}

HRESULT BuildMfInputType(const MediaFoundation& mf, const AacInputFormat& format,
                         IMFMediaType** result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    ComPtr<IMFMediaType> type;
    HRESULT hr = mf.CreateMediaType(type.Put());
    if (FAILED(hr))
        return hr;
    HEAACWAVEINFO info = {};
    info.wPayloadType = format.payloadType;
    info.wAudioProfileLevelIndication = format.profileLevel;
    info.wStructType = HeAacStructWithConfig;
    std::vector<std::uint8_t> userData(HeAacInfoTailSize);
    std::memcpy(userData.data(), reinterpret_cast<const BYTE*>(&info) + sizeof(WAVEFORMATEX),
                HeAacInfoTailSize);
    userData.insert(userData.end(), format.config.begin(), format.config.end());

    const HRESULT steps[] = {
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio),
        type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC),
        type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, format.coreRate),
        type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, format.channels),
        type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16),
        type->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, format.payloadType),
        type->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, format.profileLevel),
        type->SetBlob(MF_MT_USER_DATA, userData.data(), static_cast<UINT32>(userData.size())),
    };
    for (HRESULT step : steps)
        if (FAILED(step))
            return step;
    *result = type.Detach();
    return S_OK;
}
