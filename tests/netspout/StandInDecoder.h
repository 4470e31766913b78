// A decoder filter for the decoder-order tests, standing in for a platform decoder that this
// Wine lacks: it answers with that decoder's class and refuses every stream offered to its
// input, as a decoder refuses a format it does not decode. It counts the offers, so a test can
// tell that the chain tried it.
#pragma once

#include "streams.h"

#include "ComPtr.h"
#include "DecoderChain.h"

#include <atomic>
#include <vector>

class StandInDecoder;

class StandInDecoderPin : public CBaseInputPin {
public:
    StandInDecoderPin(StandInDecoder* decoder, CCritSec* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* type) override;

private:
    StandInDecoder* const decoder;
};

class StandInOutputPin : public CBaseOutputPin {
public:
    StandInOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_FAIL; }
};

class StandInDecoder : public CBaseFilter {
public:
    // A filter that answers GetClassID with clsid.
    static ComPtr<StandInDecoder> Create(const CLSID& clsid);

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    int Offers() const { return offers; }

private:
    friend class StandInDecoderPin;
    explicit StandInDecoder(const CLSID& clsid);

    CCritSec filterLock;
    StandInDecoderPin input;
    StandInOutputPin output;
    std::atomic<int> offers{0};
};

// What the decoder-order tests make of each of the chain's candidates.
enum Presence { Platform, Missing, StandIn };

// One presence per candidate, in the chain's order: MPEG Audio Decoder, DTV-DVD Audio
// Decoder, ACM Wrapper, MPEG Layer-3 Decoder, MP3 Decoder DMO.
struct Decoders {
    Presence each[5];
};

// Makes the platform's decoder, none (its class is not registered) or a stand-in, as decoders
// says for the candidate; keeps the stand-ins it made.
class DecodersPresent : public DecoderChain::DecoderMaker {
public:
    explicit DecodersPresent(const Decoders& decoders) : decoders(decoders) {}
    HRESULT Make(const DecoderChain::Candidate& candidate, ComPtr<IBaseFilter>& filter) override;
    const std::vector<ComPtr<StandInDecoder>>& StandIns() const { return standIns; }

private:
    const Decoders decoders;
    std::vector<ComPtr<StandInDecoder>> standIns;
};
