// Elements to units, gathered per Push.
#include "LoasAccessUnits.h"

#include "AacStream.h"

#include <cstring>
#include <new>

LoasAccessUnits::LoasAccessUnits()
    : parts(new (std::nothrow) Parts), units(new (std::nothrow) std::uint8_t[MaxBytes]) {}

void LoasAccessUnits::Reset() {
    parts->framer.Reset();
    parts->reader.Reset();
    unitCount = 0;
}

void LoasAccessUnits::Push(const std::uint8_t* data, int n) {
    unitCount = 0;
    parts->framer.Push(
        data, n, [this](const std::uint8_t* element, int length) { TakeElement(element, length); });
}

void LoasAccessUnits::TakeElement(const std::uint8_t* element, int length) {
    LatmElementReader& reader = parts->reader;
    if (reader.Read(element, length, true) != LatmElementReader::Outcome::Units)
        return;
    for (int i = 0; i < reader.UnitCount(); ++i) {
        const int n = reader.UnitLength(i);
        if (unitCount == MaxUnits || starts[unitCount] + n > MaxBytes)
            return;
        std::memcpy(units.get() + starts[unitCount], reader.UnitData(i), n);
        starts[unitCount + 1] = starts[unitCount] + n;
        ++unitCount;
    }
}

LatmStart ReadLatmStart(const std::uint8_t* element, int length, LatmMuxConfig* config,
                        const char** refusal) {
    *refusal = nullptr;
    // A reader of its own: what the element says must not change the stream's.
    std::unique_ptr<LatmElementReader> reader(new (std::nothrow) LatmElementReader);
    if (!reader)
        return LatmStart::Waiting;
    const LatmElementReader::Outcome outcome = reader->Read(element, length, true);
    if (outcome == LatmElementReader::Outcome::Refused) {
        *refusal = reader->Refusal();
        return LatmStart::Refused;
    }
    if (outcome != LatmElementReader::Outcome::Units || !reader->Config())
        return LatmStart::Waiting;
    if (!IsPlayableAac(reader->Config()->audio))
        return LatmStart::Refused;
    *config = *reader->Config();
    return LatmStart::Played;
}
