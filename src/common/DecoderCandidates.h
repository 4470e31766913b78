// The platform decoders the chain may put behind the source, in the order it tries them, and the
// stream as a decoder sees it: its MPEG version, layer and sampling rate, read from the source
// pin's first media type.
#pragma once

#include <dshow.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ComPtr.h"

namespace DecoderChain {

// What the source pin's first type says about the stream; layer 0 when it says nothing usable.
struct StreamKind {
    int layer = 0;
    // 1 for MPEG-1, 2 for MPEG-2's low sampling rates, 25 for MPEG-2.5's.
    int version = 0;
    DWORD sampleRate = 0;
    // The stream is PCM already (layer 0): no decoder goes between source and sink.
    bool pcm = false;
    // The stream is AAC (layer 0).
    bool aac = false;
};
StreamKind ReadStreamKind(IPin* source);
// "MPEG-2 Layer II at 22.05 kHz", "AAC at 48 kHz"; "an unknown stream" for anything else.
void DescribeStream(const StreamKind& kind, char* text, std::size_t size);

// One platform decoder: its class (the DMO's own class when it runs inside the DMO wrapper),
// the DMO category it is made with (null for a DirectShow filter), its name in the graph and
// the layers it decodes.
struct Candidate {
    const CLSID* clsid;
    const GUID* dmoCategory;
    LPCWSTR name;
    const char* shortName;
    bool layerOneTwo;
    bool layerThree;
};

// The candidates in the order they are tried: the MPEG Audio Decoder (MPEG-1 Layers I and II),
// the DTV-DVD Audio Decoder where it is registered (also MPEG-2 Layers I and II), the ACM
// wrapper (Layer III through the MP3 codec, Layers I and II where a codec takes them), the MPEG
// Layer-3 Decoder filter and the MP3 decoder DMO through the DMO wrapper.
const Candidate* Candidates(int* count);
bool CanTake(const Candidate& candidate, const StreamKind& kind);

// Makes a candidate's filter. The platform's own classes by default (MakePlatformDecoder);
// tests stand fakes in for decoders this platform lacks.
class DecoderMaker {
public:
    virtual HRESULT Make(const Candidate& candidate, ComPtr<IBaseFilter>& filter) = 0;

protected:
    ~DecoderMaker() = default;
};
// CoCreateInstance of the class, or the DMO wrapper initialised with the DMO.
HRESULT MakePlatformDecoder(const Candidate& candidate, ComPtr<IBaseFilter>& filter);

// The decoders for an AAC stream, in the order they are tried: the DirectShow decoders the
// filter mapper has for any of the AAC subtypes above our own decoder's merit (the DTV-DVD
// Audio Decoder on Windows, or a player's own), by merit, then Pcmdock.ax's Lumaplay AAC
// Decoder.
class AacCandidates {
public:
    AacCandidates();
    AacCandidates(const AacCandidates&) = delete;
    AacCandidates& operator=(const AacCandidates&) = delete;

    const Candidate* List(int* count) const;

private:
    struct Found {
        CLSID clsid;
        std::wstring name;
        std::string shortName;
    };
    std::vector<Found> found;
    std::vector<Candidate> candidates;
};

} // namespace DecoderChain
