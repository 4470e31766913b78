// The media types that carry the stream's format block.
#include "StreamFormat.h"

#include <uuids.h>
#include <vfwmsgs.h>

HRESULT BuildStreamMediaType(const MpegAudioFormat& format, int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position >= 1)
        return VFW_S_NO_MORE_ITEMS;
    CMediaType built;
    built.InitMediaType();
    built.SetType(&MEDIATYPE_Audio);
    built.SetSubtype(format.layer == 3 ? &Mp3Subtype : &StreamSubtype);
    // Samples are whole datagrams of any length; lSampleSize keeps its 1.
    built.bFixedSizeSamples = FALSE;
    built.lSampleSize = 1;
    built.bTemporalCompression = FALSE;
    built.SetFormatType(&FORMAT_WaveFormatEx);
    if (!built.SetFormat(format.Block(), format.BlockSize()))
        return E_OUTOFMEMORY;
    return type->Set(built);
}

bool IsStreamType(const GUID& major, const GUID& subtype, int layer) {
    if (major != MEDIATYPE_Audio)
        return false;
    if (subtype == Mp3Subtype)
        return layer == 3 || layer == 0;
    return subtype == StreamSubtype && layer != 3;
}
