// The platform decoders and the stream as they see it.
#include "DecoderCandidates.h"

#include <dmodshow.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "AacDecoderClass.h"
#include "AacMediaTypes.h"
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

bool IsAacTag(WORD tag) {
    return tag == WAVE_FORMAT_MPEG_ADTS_AAC || tag == WAVE_FORMAT_RAW_AAC1 ||
           tag == WAVE_FORMAT_MPEG_HEAAC || tag == WAVE_FORMAT_MPEG_LOAS;
}

// 22050 Hz as "22.05", 11025 Hz as "11.025".
void RateText(DWORD sampleRate, char (&rate)[16]) {
    std::snprintf(rate, sizeof rate, "%lu.%03lu", static_cast<unsigned long>(sampleRate / 1000),
                  static_cast<unsigned long>(sampleRate % 1000));
    std::size_t end = std::strlen(rate);
    while (rate[end - 1] == '0')
        rate[--end] = '\0';
    if (rate[end - 1] == '.')
        rate[end - 1] = '\0';
}

// The class and the name a filter mapper entry's property bag holds; false without either.
bool ReadFilterEntry(IMoniker* moniker, CLSID* clsid, std::wstring* name) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())))
        return false;
    VARIANT value;
    VariantInit(&value);
    bool read = SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR &&
                SUCCEEDED(CLSIDFromString(value.bstrVal, clsid));
    VariantClear(&value);
    if (read) {
        read = SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR;
        if (read)
            *name = value.bstrVal;
        VariantClear(&value);
    }
    return read;
}

// The name as the refusal's plain text.
std::string Narrow(const std::wstring& text) {
    std::string plain;
    for (wchar_t c : text)
        plain.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return plain;
}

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
    if (IsAacTag(wfx.wFormatTag)) {
        kind.aac = true;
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
    char rate[16];
    RateText(kind.sampleRate, rate);
    if (kind.aac) {
        std::snprintf(text, size, "AAC at %s kHz", rate);
        return;
    }
    if (kind.layer < 1 || kind.layer > 3) {
        std::snprintf(text, size, "an unknown stream");
        return;
    }
    const char* version = kind.version == 1 ? "MPEG-1" : kind.version == 2 ? "MPEG-2" : "MPEG-2.5";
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

namespace {

// {B52E9C3D-0F61-4E7A-8D24-7A19C6E3F058}: a subtype no filter registers. A filter the mapper
// finds for it is registered for every audio subtype (the ACM wrapper), no AAC decoder.
constexpr GUID UnregisteredSubtype = {
    0xb52e9c3d, 0x0f61, 0x4e7a, {0x8d, 0x24, 0x7a, 0x19, 0xc6, 0xe3, 0xf0, 0x58}};

// The classes and names of the filters the mapper lists above MERIT_UNLIKELY with an input of
// one of the subtypes and an audio output, by merit.
template <class Visit>
void VisitDecoders(IFilterMapper2* mapper, const GUID* const* subtypes, int count, Visit visit) {
    ComPtr<IEnumMoniker> monikers;
    GUID input[8];
    for (int i = 0; i < count && i < 4; ++i) {
        input[2 * i] = MEDIATYPE_Audio;
        input[2 * i + 1] = *subtypes[i];
    }
    GUID output[2] = {MEDIATYPE_Audio, GUID_NULL};
    if (mapper->EnumMatchingFilters(monikers.Put(), 0, FALSE, MERIT_UNLIKELY + 1, TRUE,
                                    count < 4 ? count : 4, input, nullptr, nullptr, FALSE, TRUE, 1,
                                    output, nullptr, nullptr) != S_OK)
        return;
    // Bounded: the mapper's list is short.
    for (int i = 0; i < 64; ++i) {
        ComPtr<IMoniker> moniker;
        if (monikers->Next(1, moniker.Put(), nullptr) != S_OK || !moniker)
            return;
        CLSID clsid;
        std::wstring name;
        if (ReadFilterEntry(moniker.Get(), &clsid, &name))
            visit(clsid, name);
    }
}

} // namespace

AacCandidates::AacCandidates() {
    ComPtr<IFilterMapper2> mapper;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFilterMapper2, mapper.PutVoid()))) {
        std::vector<CLSID> generic;
        const GUID* const unregistered[] = {&UnregisteredSubtype};
        VisitDecoders(mapper.Get(), unregistered, 1,
                      [&](const CLSID& clsid, const std::wstring&) { generic.push_back(clsid); });
        // A decoder registered for any of the AAC types: the source offers more than one (its
        // stream's own and HE-AAC's), and the connection tells which the decoder takes.
        const GUID* const aac[] = {&MEDIASUBTYPE_MPEG_ADTS_AAC, &MEDIASUBTYPE_RAW_AAC1,
                                   &MEDIASUBTYPE_MPEG_HEAAC, &MEDIASUBTYPE_MPEG_LOAS};
        VisitDecoders(mapper.Get(), aac, 4, [&](const CLSID& clsid, const std::wstring& name) {
            if (IsEqualCLSID(clsid, CLSID_AacDecoderFilter))
                return;
            for (const CLSID& g : generic)
                if (IsEqualCLSID(clsid, g))
                    return;
            found.push_back({clsid, name, Narrow(name)});
        });
    }
    candidates.reserve(found.size() + 1);
    for (const Found& f : found)
        candidates.push_back(
            {&f.clsid, nullptr, f.name.c_str(), f.shortName.c_str(), false, false});
    candidates.push_back({&CLSID_AacDecoderFilter, nullptr, AacDecoderFilterName,
                          "Lumaplay AAC Decoder", false, false});
}

const Candidate* AacCandidates::List(int* count) const {
    *count = static_cast<int>(candidates.size());
    return candidates.data();
}

} // namespace DecoderChain
