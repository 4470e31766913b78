// The media type that carries the stream's format block.
#include "StreamFormat.h"

#include <uuids.h>

HRESULT BuildStreamMediaType(const MPEGLAYER3WAVEFORMAT& format, CMediaType* type) {
    CMediaType built;
    built.InitMediaType();
    built.SetType(&MEDIATYPE_Audio);
    built.SetSubtype(&StreamSubtype);
    // Samples are whole datagrams of any length; lSampleSize keeps its 1.
    built.bFixedSizeSamples = FALSE;
    built.lSampleSize = 1;
    built.bTemporalCompression = FALSE;
    built.SetFormatType(&FORMAT_WaveFormatEx);
    if (!built.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format)))
        return E_OUTOFMEMORY;
    return type->Set(built);
}
