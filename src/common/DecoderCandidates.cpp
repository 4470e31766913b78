// The platform decoders and the stream as they see it.
#include "DecoderCandidates.h"

#include <dmodshow.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "PcmWave.h"
#include "TaskMediaType.h"

namespace DecoderChain {

namespace {

// Classes that not every SDK's import libraries carry, as Microsoft documents them.
constexpr GUID DtvDvdAudioDecoder = {
    0xe1f1a0b8, 0xbeee, 0x490d, {0xba, 0x7c, 0x06, 0x6c, 0x40, 0xb5, 0xe2, 0xb9}};
constexpr GUID MpegLayer3DecoderFilter = {
    0x38be3000, 0xdbf4, 0x11d0, {0x86, 0x0e, 0x00, 0xa0, 0x24, 0xcf, 0xef, 0x6d}};
constexpr GUID Mp3DecoderDmo = {
    0xbbeea841, 0x0a63, 0x4f52, {0xa7, 0xab, 0xa9, 0xb3, 0xa8, 0x4e, 0xd3, 0x8a}};
constexpr GUID DmoWrapperFilter = {
    0x94297043, 0xbd82, 0x4dfd, {0xb0, 0xde, 0x81, 0x77, 0x73, 0x9c, 0x6d, 0x20}};
constexpr GUID DmoAudioDecoderCategory = {
    0x57f2db8b, 0xe6bb, 0x4513, {0x9d, 0x43, 0xdc, 0xd2, 0xa6, 0x59, 0x31, 0x25}};

const Candidate Ordered[] = {
    {&CLSID_CMpegAudioCodec, nullptr, L"MPEG Audio Decoder", "MPEG Audio Decoder", true, false},
    {&DtvDvdAudioDecoder, nullptr, L"Microsoft DTV-DVD Audio Decoder", "DTV-DVD Audio Decoder",
     true, false},
    {&CLSID_ACMWrapper, nullptr, L"ACM Wrapper", "ACM Wrapper", true, true},
    {&MpegLayer3DecoderFilter, nullptr, L"MPEG Layer-3 Decoder", "MPEG Layer-3 Decoder", false,
     true},
    {&Mp3DecoderDmo, &DmoAudioDecoderCategory, L"MP3 Decoder DMO", "MP3 Decoder DMO", false, true},
};

int VersionOf(DWORD rate) {
    if (rate >= 32000)
        return 1;
    return rate >= 16000 ? 2 : 25;
}

} // namespace

StreamKind ReadStreamKind(IPin* source) {
    StreamKind kind;
    ComPtr<IEnumMediaTypes> types;
    if (!source || FAILED(source->EnumMediaTypes(types.Put())))
        return kind;
    TaskMediaType type;
    if (types->Next(1, type.Put(), nullptr) != S_OK || !type.Get())
        return kind;
    const AM_MEDIA_TYPE* t = type.Get();
    if (t->formattype != FORMAT_WaveFormatEx || !t->pbFormat || t->cbFormat < sizeof(WAVEFORMATEX))
        return kind;
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, t->pbFormat, sizeof wfx);
    // Plain or extensible (a 24-bit stream's first type): PCM needs no decoder.
    PcmWave pcm;
    if (ReadPcmWave(*t, &pcm)) {
        kind.pcm = true;
        kind.sampleRate = wfx.nSamplesPerSec;
        return kind;
    }
    if (wfx.wFormatTag == WAVE_FORMAT_MPEGLAYER3) {
        kind.layer = 3;
    } else if (wfx.wFormatTag == WAVE_FORMAT_MPEG && t->cbFormat >= sizeof(MPEG1WAVEFORMAT)) {
        MPEG1WAVEFORMAT mpeg;
        std::memcpy(&mpeg, t->pbFormat, sizeof mpeg);
        kind.layer = mpeg.fwHeadLayer == ACM_MPEG_LAYER1   ? 1
                     : mpeg.fwHeadLayer == ACM_MPEG_LAYER2 ? 2
                                                           : 0;
    }
    if (kind.layer == 0)
        return kind;
    kind.sampleRate = wfx.nSamplesPerSec;
    kind.version = VersionOf(wfx.nSamplesPerSec);
    return kind;
}

void DescribeStream(const StreamKind& kind, char* text, std::size_t size) {
    static const char* const layers[] = {"", "I", "II", "III"};
    if (kind.layer < 1 || kind.layer > 3) {
        std::snprintf(text, size, "an unknown stream");
        return;
    }
    const char* version = kind.version == 1 ? "MPEG-1" : kind.version == 2 ? "MPEG-2" : "MPEG-2.5";
    // 22050 Hz as "22.05", 11025 Hz as "11.025".
    char rate[16];
    std::snprintf(rate, sizeof rate, "%lu.%03lu",
                  static_cast<unsigned long>(kind.sampleRate / 1000),
                  static_cast<unsigned long>(kind.sampleRate % 1000));
    std::size_t end = std::strlen(rate);
    while (rate[end - 1] == '0')
        rate[--end] = '\0';
    if (rate[end - 1] == '.')
        rate[end - 1] = '\0';
    std::snprintf(text, size, "%s Layer %s at %s kHz", version, layers[kind.layer], rate);
}

const Candidate* Candidates(int* count) {
    *count = static_cast<int>(sizeof Ordered / sizeof Ordered[0]);
    return Ordered;
}

bool CanTake(const Candidate& candidate, const StreamKind& kind) {
    if (kind.layer == 3)
        return candidate.layerThree;
    return kind.layer != 0 && candidate.layerOneTwo;
}

HRESULT MakePlatformDecoder(const Candidate& candidate, ComPtr<IBaseFilter>& filter) {
    const CLSID& clsid = candidate.dmoCategory ? DmoWrapperFilter : *candidate.clsid;
    ComPtr<IBaseFilter> created;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, created.PutVoid());
    if (FAILED(hr))
        return hr;
    if (candidate.dmoCategory) {
        ComPtr<IDMOWrapperFilter> wrapper;
        hr = wrapper.QueryFrom(created.Get(), __uuidof(IDMOWrapperFilter));
        if (SUCCEEDED(hr))
            hr = wrapper->Init(*candidate.clsid, *candidate.dmoCategory);
        if (FAILED(hr))
            return hr;
    }
    filter = std::move(created);
    return S_OK;
}

} // namespace DecoderChain
