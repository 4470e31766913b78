#include "PcmStreamType.h"

#include "PcmWave.h"

#include <uuids.h>
#include <vfwmsgs.h>

int StreamBits(const PcmFormat& format) {
    return 8 * PlayedSampleBytes(format);
}

HRESULT BuildPcmMediaType(const PcmFormat& format, int position, CMediaType* type) {
    const int bits = StreamBits(format);
    if (position < 0 || position > (bits == 16 ? 0 : 1))
        return VFW_S_NO_MORE_ITEMS;
    CMediaType built;
    built.InitMediaType();
    built.SetType(&MEDIATYPE_Audio);
    built.SetSubtype(&MEDIASUBTYPE_PCM);
    built.bTemporalCompression = FALSE;
    built.SetFormatType(&FORMAT_WaveFormatEx);
    // Whole sample frames in every media sample, of any count.
    built.bFixedSizeSamples = TRUE;
    if (position == 0 && bits != 16) {
        const WAVEFORMATEXTENSIBLE ext =
            ExtensiblePcmWave(format.sampleRate, format.channels, bits);
        built.lSampleSize = ext.Format.nBlockAlign;
        if (!built.SetFormat(reinterpret_cast<const BYTE*>(&ext), sizeof ext))
            return E_OUTOFMEMORY;
    } else {
        const WAVEFORMATEX wfx = PlainPcmWave(format.sampleRate, format.channels, 16);
        built.lSampleSize = wfx.nBlockAlign;
        if (!built.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx))
            return E_OUTOFMEMORY;
    }
    return type->Set(built);
}

int PcmTypeBits(const PcmFormat& format, const CMediaType& type) {
    PcmWave wave;
    if (!ReadPcmWave(type, &wave) || wave.sampleRate != format.sampleRate ||
        wave.channels != format.channels)
        return 0;
    return wave.bitsPerSample == 16 || wave.bitsPerSample == StreamBits(format) ? wave.bitsPerSample
                                                                                : 0;
}
