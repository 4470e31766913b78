// The decoder's output: the transform's PCM type (16-bit where offered, else 32-bit float,
// which the filter turns to 16-bit) and the 16-bit PCM wave format the output pin gives.
#pragma once

#include <windows.h>
#include <mftransform.h>

#include <mtype.h>

struct PcmOutputFormat {
    DWORD rate = 0;
    WORD channels = 0;
    // The transform's samples are 32-bit floats, turned to 16-bit on the way out.
    bool fromFloat = false;

    bool operator==(const PcmOutputFormat& o) const {
        return rate == o.rate && channels == o.channels && fromFloat == o.fromFloat;
    }
    // Bytes per frame in the transform's samples and in the pin's.
    int TransformFrameBytes() const { return channels * (fromFloat ? 4 : 2); }
    int PinFrameBytes() const { return channels * 2; }
};

// Takes the transform's 16-bit PCM output type, else its float one, as the transform offers
// them (its offer follows the input's rate and channels; a type of our own making would be
// taken whatever it said). MF_E_INVALIDMEDIATYPE when it offers neither.
HRESULT SetPcmOutputType(IMFTransform* transform, PcmOutputFormat* format);

// MEDIATYPE_Audio, MEDIASUBTYPE_PCM, a WAVEFORMATEX of 16-bit samples.
HRESULT BuildPcmMediaType(const PcmOutputFormat& format, CMediaType* type);
// Whether type is that media type for the format.
bool IsPcmMediaType(const PcmOutputFormat& format, const CMediaType& type);

// count samples of the transform's output into 16-bit ones: copied, or float rounded and
// clipped to 16 bits.
void WritePcm16(const PcmOutputFormat& format, const BYTE* from, long count, BYTE* to);
