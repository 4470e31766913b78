// The access units of LATM's AudioMuxElements, as LOAS carries them (each with its
// StreamMuxConfig in band, or a flag to use the one before) and RFC 6416 does (in band or with
// the config out of band, from the SDP): one program, one layer, frame length type 0, so each
// subframe is a PayloadLengthInfo and the access unit behind it. The units come out realigned to
// whole bytes (a config in band shifts them off byte boundaries). Every length is checked
// against the element's bytes: these come from anyone on the network.
#pragma once

#include "LatmMuxConfig.h"

#include <cstdint>

class LatmElementReader {
public:
    // The most bytes of access units one element gives, and the most units.
    static constexpr int MaxUnitBytes = 16384;
    static constexpr int MaxUnits = 64;

    enum class Outcome {
        Units,     // the element's access units are in UnitData()
        NoConfig,  // the element uses a config that has not come (yet)
        Refused,   // the config in force is not played: Refusal() says why
        Malformed, // the element breaks its own lengths, or a config in it is malformed
    };

    // A config given out of band (an SDP's config=); it stays until one in band replaces it.
    void SetConfig(const LatmMuxConfig& config);
    // Reads the AudioMuxElement that begins at data, within n bytes. muxConfigPresent: whether
    // it begins with useSameStreamMux and, when that is 0, a StreamMuxConfig (LOAS always;
    // RFC 6416 when cpresent=1). After Units, Used() is the element's length in bytes (its
    // byte alignment included), so that elements one after another can be read on.
    Outcome Read(const std::uint8_t* data, int n, bool muxConfigPresent);
    int Used() const { return used; }
    int UnitCount() const { return unitCount; }
    const std::uint8_t* UnitData(int i) const { return units + unitStarts[i]; }
    int UnitLength(int i) const { return unitStarts[i + 1] - unitStarts[i]; }

    // The config in force, nullptr before one is taken (or while a refused one is).
    const LatmMuxConfig* Config() const { return hasConfig ? &config : nullptr; }
    // Counts the configs taken whose AudioSpecificConfig differs from the one before: a change
    // of the stream's format.
    int ConfigChanges() const { return configChanges; }
    const char* Refusal() const { return refusal; }
    void Reset();

private:
    Outcome Payloads(BitReader& reader, const LatmMuxConfig& mux);

    LatmMuxConfig config;
    bool hasConfig = false;
    const char* refusal = nullptr;
    int configChanges = 0;
    int used = 0;
    std::uint8_t units[MaxUnitBytes];
    int unitStarts[MaxUnits + 1] = {};
    int unitCount = 0;
};
