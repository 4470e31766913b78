// The channel elements a program config lists, counted as they are passed over.
#include "AacProgramConfig.h"

#include <cstdint>

namespace {

// count elements, each a pair flag (when paired) and a 4-bit instance tag; adds their channels.
bool Elements(BitReader& reader, std::uint32_t count, bool paired, int* channels) {
    for (std::uint32_t i = 0; i < count; ++i) {
        bool pair = false;
        if ((paired && !reader.GetFlag(&pair)) || !reader.Skip(4))
            return false;
        *channels += pair ? 2 : 1;
    }
    return true;
}

bool Skipped(BitReader& reader, std::uint32_t count, int bits) {
    return reader.Skip(static_cast<int>(count) * bits);
}

// A present flag with its field of bits behind it.
bool Optional(BitReader& reader, int bits) {
    bool present = false;
    return reader.GetFlag(&present) && (!present || reader.Skip(bits));
}

} // namespace

bool ReadAacProgramConfig(BitReader& reader, int base, int* channels) {
    // element_instance_tag, object_type, sampling_frequency_index.
    std::uint32_t front = 0, side = 0, back = 0, lfe = 0, data = 0, coupling = 0;
    if (!reader.Skip(4 + 2 + 4) || !reader.Get(4, &front) || !reader.Get(4, &side) ||
        !reader.Get(4, &back) || !reader.Get(2, &lfe) || !reader.Get(3, &data) ||
        !reader.Get(4, &coupling))
        return false;
    // The mono and stereo mixdowns' element numbers, the matrix mixdown's index and flag.
    if (!Optional(reader, 4) || !Optional(reader, 4) || !Optional(reader, 3))
        return false;
    int count = 0;
    if (!Elements(reader, front, true, &count) || !Elements(reader, side, true, &count) ||
        !Elements(reader, back, true, &count) || !Elements(reader, lfe, false, &count))
        return false;
    // Data elements by their tags; coupling channels by an independence flag and their tags,
    // which carry no output channel of their own.
    std::uint32_t comment = 0;
    if (!Skipped(reader, data, 4) || !Skipped(reader, coupling, 5) || !reader.AlignFrom(base) ||
        !reader.Get(8, &comment) || !Skipped(reader, comment, 8) || count == 0)
        return false;
    *channels = count;
    return true;
}
