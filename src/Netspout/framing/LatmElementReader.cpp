// An AudioMuxElement's config flag, its subframes' lengths and payloads, its other data.
#include "LatmElementReader.h"

#include <cstring>

void LatmElementReader::SetConfig(const LatmMuxConfig& given) {
    if (!hasConfig || given.configLength != config.configLength ||
        std::memcmp(given.config, config.config, given.configLength) != 0)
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
    if (muxConfigPresent) {
        bool same = false;
        if (!reader.GetFlag(&same))
            return Outcome::Malformed;
        if (!same) {
            LatmMuxConfig read;
            const char* why = nullptr;
            if (!ReadLatmMuxConfig(reader, &read, &why)) {
                if (!why)
                    return Outcome::Malformed;
                hasConfig = false;
                refusal = why;
                return Outcome::Refused;
            }
            SetConfig(read);
        }
    }
    if (!hasConfig)
        return refusal ? Outcome::Refused : Outcome::NoConfig;
    return Payloads(reader);
}

LatmElementReader::Outcome LatmElementReader::Payloads(BitReader& reader) {
    int total = 0;
    for (int i = 0; i < config.subFrames; ++i) {
        // The unit's length: bytes of 255 while they last, and the one that ends them.
        int length = 0;
        std::uint32_t part = 255;
        while (part == 255) {
            if (!reader.Get(8, &part))
                return Outcome::Malformed;
            length += static_cast<int>(part);
            if (length > MaxUnitBytes)
                return Outcome::Malformed;
        }
        if (total + length > MaxUnitBytes || !reader.GetBytes(units + total, length))
            return Outcome::Malformed;
        unitStarts[i] = total;
        total += length;
        unitStarts[i + 1] = total;
    }
    if (config.otherDataBits > static_cast<std::uint32_t>(reader.Left()) ||
        !reader.Skip(static_cast<int>(config.otherDataBits)) || !reader.AlignFrom(0))
        return Outcome::Malformed;
    unitCount = config.subFrames;
    used = reader.Position() / 8;
    return Outcome::Units;
}
