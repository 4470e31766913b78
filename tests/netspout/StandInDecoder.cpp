// The decoder-order tests' stand-in decoder.
#include "StandInDecoder.h"

#include <utility>

namespace {
HRESULT ignored = S_OK;
} // namespace

StandInDecoderPin::StandInDecoderPin(StandInDecoder* decoder, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("stand-in input"), decoder, lock, phr, L"In"), decoder(decoder) {}

HRESULT StandInDecoderPin::CheckMediaType(const CMediaType*) {
    ++decoder->offers;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

StandInOutputPin::StandInOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("stand-in output"), filter, lock, phr, L"Out") {}

StandInDecoder::StandInDecoder(const CLSID& clsid)
    : CBaseFilter(TEXT("stand-in decoder"), nullptr, &filterLock, clsid, &ignored),
      input(this, &filterLock, &ignored), output(this, &filterLock, &ignored) {}

ComPtr<StandInDecoder> StandInDecoder::Create(const CLSID& clsid) {
    auto* decoder = new StandInDecoder(clsid);
    decoder->NonDelegatingAddRef();
    return ComPtr<StandInDecoder>(decoder);
}

CBasePin* StandInDecoder::GetPin(int n) {
    if (n == 0)
        return &input;
    return n == 1 ? &output : nullptr;
}

HRESULT DecodersPresent::Make(const DecoderChain::Candidate& candidate,
                              ComPtr<IBaseFilter>& filter) {
    int count = 0;
    const DecoderChain::Candidate* candidates = DecoderChain::Candidates(&count);
    const int at = static_cast<int>(&candidate - candidates);
    if (at < 0 || at >= count || count != 5)
        return E_UNEXPECTED;
    switch (decoders.each[at]) {
    case Missing:
        return REGDB_E_CLASSNOTREG;
    case StandIn: {
        ComPtr<StandInDecoder> standIn = StandInDecoder::Create(*candidate.clsid);
        filter = ComPtr<IBaseFilter>::Share(standIn.Get());
        standIns.push_back(std::move(standIn));
        return S_OK;
    }
    default:
        return DecoderChain::MakePlatformDecoder(candidate, filter);
    }
}
