// An AudioMuxElement's config flag, its subframes' lengths and payloads, its other data.
#include "LatmElementReader.h"

#include <cstring>

void LatmElementReader::SetConfig(const LatmMuxConfig& given) {
    if (!hasConfig || given.audio.byteLength != config.audio.byteLength ||
        std::memcmp(given.audio.bytes, config.audio.bytes, given.audio.byteLength) != 0)
        ++configChanges;
    config = given;
    hasConfig = true;
    refusal = nullptr;
}

void LatmElementReader::Reset() {
    hasConfig = false;
    refusal = nullptr;
    used = 0;
    unitCount = 0;
}

LatmElementReader::Outcome LatmElementReader::Read(const std::uint8_t* data, int n,
                                                   bool muxConfigPresent) {
    unitCount = 0;
    used = 0;
    BitReader reader(data, n);
    bool same = true;
    if (muxConfigPresent && !reader.GetFlag(&same))
        return Outcome::Malformed;
    if (same) {
        if (!hasConfig)
            return refusal ? Outcome::Refused : Outcome::NoConfig;
        return Payloads(reader, config);
    }
    LatmMuxConfig read;
    const char* why = nullptr;
    if (!ReadLatmMuxConfig(reader, &read, &why)) {
        if (!why)
            return Outcome::Malformed;
        hasConfig = false;
        refusal = why;
        return Outcome::Refused;
    }
    // A config in band is taken with the element that brings it, once that reads whole: the
    // bytes of a broken element may read as a config for a while.
    const Outcome outcome = Payloads(reader, read);
    if (outcome == Outcome::Units)
        SetConfig(read);
    return outcome;
}

LatmElementReader::Outcome LatmElementReader::Payloads(BitReader& reader,
                                                       const LatmMuxConfig& mux) {
    int total = 0;
    for (int i = 0; i < mux.subFrames; ++i) {
        // The unit's length: bytes of 255 while they last, and the one that ends them.
        int length = 0;
        std::uint32_t lengthByte = 255;
        while (lengthByte == 255) {
            if (!reader.Get(8, &lengthByte))
                return Outcome::Malformed;
            length += static_cast<int>(lengthByte);
            if (length > MaxUnitBytes)
                return Outcome::Malformed;
        }
        if (total + length > MaxUnitBytes || !reader.GetBytes(units + total, length))
            return Outcome::Malformed;
        unitStarts[i] = total;
        total += length;
        unitStarts[i + 1] = total;
    }
    if (mux.otherDataBits > static_cast<std::uint32_t>(reader.Left()) ||
        !reader.Skip(static_cast<int>(mux.otherDataBits)) || !reader.AlignFrom(0))
        return Outcome::Malformed;
    unitCount = mux.subFrames;
    used = reader.Position() / 8;
    return Outcome::Units;
}
