// The raw access units of a LOAS stream, for a decoder that takes raw AAC with its config: the
// stream's bytes however they came cut go through LoasFramer (whole AudioMuxElements) and
// LatmElementReader (each element's units, realigned to bytes), and the units one Push completes
// are kept together until the next. Plain code on bytes, no COM.
#pragma once

#include "LatmElementReader.h"
#include "LoasFramer.h"

#include <cstdint>
#include <memory>

class LoasAccessUnits {
public:
    // What one Push keeps at most; units beyond it (a datagram of many elements) are dropped.
    static constexpr int MaxBytes = 65536;
    static constexpr int MaxUnits = 1024;

    LoasAccessUnits();
    LoasAccessUnits(const LoasAccessUnits&) = delete;
    LoasAccessUnits& operator=(const LoasAccessUnits&) = delete;
    // False when the buffers could not be allocated; nothing else may then be called.
    bool IsReady() const { return parts && units; }

    // The stream's next bytes, in order. The units of the elements they complete are then
    // UnitCount() of them, each whole, valid until the next Push or Reset; the elements whose
    // config has not come are passed over.
    void Push(const std::uint8_t* data, int n);
    int UnitCount() const { return unitCount; }
    const std::uint8_t* UnitData(int i) const { return units.get() + starts[i]; }
    int UnitLength(int i) const { return starts[i + 1] - starts[i]; }
    // All the units of the last Push, one after another.
    const std::uint8_t* Data() const { return units.get(); }
    int Length() const { return starts[unitCount]; }
    // The config in force; nullptr before one came.
    const LatmMuxConfig* Config() const { return parts->reader.Config(); }
    void Reset();

private:
    struct Parts {
        LoasFramer framer;
        LatmElementReader reader;
    };
    void TakeElement(const std::uint8_t* element, int length);

    std::unique_ptr<Parts> parts;
    std::unique_ptr<std::uint8_t[]> units;
    int starts[MaxUnits + 1] = {};
    int unitCount = 0;
};

// What the AudioMuxElement of length bytes at element tells of its stream: Played with the
// config, when it carries a StreamMuxConfig of a stream the filter plays (IsPlayableAac), the
// element a LOAS stream is detected at; Waiting when it carries none (it uses one sent before)
// or breaks its lengths; Refused for a config not played, refusal then saying why ("LATM:
// several programs") or nullptr for AAC of another profile.
enum class LatmStart { Played, Waiting, Refused };
LatmStart ReadLatmStart(const std::uint8_t* element, int length, LatmMuxConfig* config,
                        const char** refusal);
