// Fields of any width read most significant bit first through a cursor over a run of bytes, as
// AAC's configurations pack them. A read past the end fails and leaves its field untouched, so
// that a bounds check is the read itself.
#pragma once

#include <cstdint>

class BitReader {
public:
    // A run too long to count in bits (or negative) reads as empty.
    BitReader(const std::uint8_t* data, int bytes)
        : data(data), bits(bytes > 0 && bytes < MaxBytes ? bytes * 8 : 0) {}

    // count: 0 to 32 bits.
    bool Get(int count, std::uint32_t* value) {
        if (count < 0 || count > 32 || count > Left())
            return false;
        std::uint32_t read = 0;
        for (int i = 0; i < count; ++i, ++at)
            read = (read << 1) | ((data[at >> 3] >> (7 - (at & 7))) & 1u);
        *value = read;
        return true;
    }
    bool GetFlag(bool* value) {
        std::uint32_t bit = 0;
        if (!Get(1, &bit))
            return false;
        *value = bit != 0;
        return true;
    }
    // count whole bytes, from any bit position, into out.
    bool GetBytes(std::uint8_t* out, int count) {
        if (count < 0 || count > Left() / 8)
            return false;
        const std::uint8_t* from = data + (at >> 3);
        const int shift = at & 7;
        for (int i = 0; i < count; ++i)
            out[i] =
                shift == 0
                    ? from[i]
                    : static_cast<std::uint8_t>((from[i] << shift) | (from[i + 1] >> (8 - shift)));
        at += count * 8;
        return true;
    }
    bool Skip(int count) {
        if (count < 0 || count > Left())
            return false;
        at += count;
        return true;
    }
    // Skips to the next byte boundary, counted from base (a bit position), as a structure that
    // aligns itself relative to its own start does.
    bool AlignFrom(int base) {
        const int over = (at - base) & 7;
        return over == 0 || Skip(8 - over);
    }

    // Bits read so far, and bits left.
    int Position() const { return at; }
    int Left() const { return bits - at; }

private:
    static constexpr int MaxBytes = 1 << 24;

    const std::uint8_t* data;
    int bits;
    int at = 0;
};
