#include "PcmStreamType.h"

#include <mmreg.h>
#include <uuids.h>

WAVEFORMATEX PcmWaveFormat(const PcmFormat& format) {
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<WORD>(format.channels);
    wfx.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
    wfx.wBitsPerSample = static_cast<WORD>(8 * PlayedSampleBytes(format));
    wfx.nBlockAlign = static_cast<WORD>(format.channels * PlayedSampleBytes(format));
    wfx.nAvgBytesPerSec = static_cast<DWORD>(PlayedBytesPerSecond(format));
    wfx.cbSize = 0;
    return wfx;
}

HRESULT BuildPcmMediaType(const PcmFormat& format, CMediaType* type) {
    const WAVEFORMATEX wfx = PcmWaveFormat(format);
    CMediaType built;
    built.InitMediaType();
    built.SetType(&MEDIATYPE_Audio);
    built.SetSubtype(&MEDIASUBTYPE_PCM);
    // Whole sample frames in every media sample, of any count.
    built.bFixedSizeSamples = TRUE;
    built.lSampleSize = wfx.nBlockAlign;
    built.bTemporalCompression = FALSE;
    built.SetFormatType(&FORMAT_WaveFormatEx);
    if (!built.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx))
        return E_OUTOFMEMORY;
    return type->Set(built);
}
