// A fuzzer's input cut into datagrams at lengths its own bytes choose: two bytes ahead of each
// give its length, and each lands in a heap block of exactly its size, so AddressSanitizer
// catches a read past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class FuzzDatagrams {
public:
    // lengthOf reads the two bytes ahead of a datagram and answers the length wanted; the
    // input's end may cut it shorter. The default takes the low 12 bits: up to 4095 bytes.
    using LengthRule = int (*)(std::uint8_t first, std::uint8_t second);
    static int TwelveBitLength(std::uint8_t first, std::uint8_t second) {
        return ((first & 0x0F) << 8) | second;
    }

    FuzzDatagrams(const std::uint8_t* data, std::size_t size, std::size_t from = 0,
                  LengthRule lengthOf = TwelveBitLength)
        : data(data), size(size), at(from), lengthOf(lengthOf) {}

    // Cuts the next datagram; false once fewer than two bytes are left.
    bool Next() {
        if (at + 2 > size)
            return false;
        lead = data[at];
        const int wanted = lengthOf(data[at], data[at + 1]);
        at += 2;
        length = static_cast<int>(std::min<std::size_t>(wanted, size - at));
        datagram.reset(new std::uint8_t[length > 0 ? length : 1]);
        std::memcpy(datagram.get(), data + at, length);
        at += length;
        fed += length;
        return true;
    }

    // The datagram cut last, in its own heap block.
    const std::unique_ptr<std::uint8_t[]>& Block() const { return datagram; }
    int Length() const { return length; }
    // The first of the two length bytes, whose spare bits a fuzzer may read as a choice.
    std::uint8_t Lead() const { return lead; }
    // Bytes of all datagrams cut so far.
    long Fed() const { return fed; }

private:
    const std::uint8_t* const data;
    const std::size_t size;
    std::size_t at;
    const LengthRule lengthOf;
    std::unique_ptr<std::uint8_t[]> datagram;
    int length = 0;
    std::uint8_t lead = 0;
    long fed = 0;
};
