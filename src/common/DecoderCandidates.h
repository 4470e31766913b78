// The platform decoders the chain may put behind the source, in the order it tries them, and the
// stream as a decoder sees it: its MPEG version, layer and sampling rate, read from the source
// pin's first media type.
#pragma once

#include <dshow.h>

#include <cstddef>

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
};
StreamKind ReadStreamKind(IPin* source);
// "MPEG-2 Layer II at 22.05 kHz"; "an unknown stream" for layer 0.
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

} // namespace DecoderChain
