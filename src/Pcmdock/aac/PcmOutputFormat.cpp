// The decoder's PCM output types.
#include "PcmOutputFormat.h"

#include <ComPtr.h>

#include <mfapi.h>
#include <mferror.h>
#include <uuids.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// 16-bit PCM (2) before float (1); 0 for anything else.
int Preference(IMFMediaType* type, PcmOutputFormat* format) {
    GUID subtype = GUID_NULL;
    UINT32 bits = 0, rate = 0, channels = 0;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) || rate == 0 ||
        channels == 0 || channels > 8)
        return 0;
    format->rate = rate;
    format->channels = static_cast<WORD>(channels);
    if (IsEqualGUID(subtype, MFAudioFormat_PCM) && bits == 16) {
        format->fromFloat = false;
        return 2;
    }
    if (IsEqualGUID(subtype, MFAudioFormat_Float) && bits == 32) {
        format->fromFloat = true;
        return 1;
    }
    return 0;
}

} // namespace

HRESULT SetPcmOutputType(IMFTransform* transform, PcmOutputFormat* format) {
    ComPtr<IMFMediaType> best;
    PcmOutputFormat bestFormat;
    int bestPreference = 0;
    // Bounded: a transform's list of types is short.
    for (DWORD i = 0; i < 64 && bestPreference < 2; ++i) {
        ComPtr<IMFMediaType> offered;
        HRESULT hr = transform->GetOutputAvailableType(0, i, offered.Put());
        if (hr == MF_E_NO_MORE_TYPES)
            break;
        if (FAILED(hr))
            return hr;
        PcmOutputFormat candidate;
        const int preference = Preference(offered.Get(), &candidate);
        if (preference > bestPreference) {
            bestPreference = preference;
            bestFormat = candidate;
            best = std::move(offered);
        }
    }
    if (!best)
        return MF_E_INVALIDMEDIATYPE;
    HRESULT hr = transform->SetOutputType(0, best.Get(), 0);
    if (FAILED(hr))
        return hr;
    *format = bestFormat;
    return S_OK;
}

HRESULT BuildPcmMediaType(const PcmOutputFormat& format, CMediaType* type) {
    if (!type)
        return E_POINTER;
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = format.channels;
    wfx.nSamplesPerSec = format.rate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = static_cast<WORD>(format.PinFrameBytes());
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * format.rate;
    wfx.cbSize = 0;
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    type->SetSampleSize(wfx.nBlockAlign);
    type->SetTemporalCompression(FALSE);
    return type->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx) ? S_OK : E_OUTOFMEMORY;
}

bool IsPcmMediaType(const PcmOutputFormat& format, const CMediaType& type) {
    if (!IsEqualGUID(*type.Type(), MEDIATYPE_Audio) ||
        !IsEqualGUID(*type.Subtype(), MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(*type.FormatType(), FORMAT_WaveFormatEx) || !type.Format() ||
        type.FormatLength() < 16)
        return false;
    WAVEFORMATEX wfx = {};
    std::memcpy(&wfx, type.Format(), 16);
    return wfx.wFormatTag == WAVE_FORMAT_PCM && wfx.nChannels == format.channels &&
           wfx.nSamplesPerSec == format.rate && wfx.wBitsPerSample == 16 &&
           wfx.nBlockAlign == format.PinFrameBytes();
}

void WritePcm16(const PcmOutputFormat& format, const BYTE* from, long count, BYTE* to) {
    if (!format.fromFloat) {
        std::memcpy(to, from, static_cast<size_t>(count) * 2);
        return;
    }
    for (long i = 0; i < count; ++i) {
        float f;
        std::memcpy(&f, from + i * 4, 4);
        long v = std::lrint(f * 32768.0f);
        v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
        const std::int16_t s = static_cast<std::int16_t>(v);
        std::memcpy(to + i * 2, &s, 2);
    }
}
