// Big-endian fields read through a cursor over a run of bytes. A read past the end fails and
// leaves its field untouched, so that a bounds check is the read itself, never index arithmetic.
#pragma once

#include <cstdint>

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, int n) : data(data), n(n) {}

    bool Get8(std::uint8_t* value) {
        if (Left() < 1)
            return false;
        *value = data[at++];
        return true;
    }
    bool Get16(std::uint16_t* value) {
        if (Left() < 2)
            return false;
        *value = static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
        at += 2;
        return true;
    }
    bool Get32(std::uint32_t* value) {
        if (Left() < 4)
            return false;
        *value = (static_cast<std::uint32_t>(data[at]) << 24) |
                 (static_cast<std::uint32_t>(data[at + 1]) << 16) |
                 (static_cast<std::uint32_t>(data[at + 2]) << 8) | data[at + 3];
        at += 4;
        return true;
    }
    bool Skip(int count) {
        if (count < 0 || count > Left())
            return false;
        at += count;
        return true;
    }

    // Bytes read so far, and bytes left.
    int Position() const { return at; }
    int Left() const { return n - at; }
    const std::uint8_t* Here() const { return data + at; }

private:
    const std::uint8_t* data;
    int n;
    int at = 0;
};
