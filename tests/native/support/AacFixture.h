// The AAC fixtures that make-aac-fixtures writes at build time (AAC_FIXTURE_DIR), read whole,
// and fields of any width packed into bytes, as the tests build configurations and headers.
#pragma once

#include "FixtureFile.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

inline std::vector<std::uint8_t> ReadAacFixture(const std::string& name) {
    return ReadFixtureFile(AAC_FIXTURE_DIR, name);
}

// Bits appended most significant first; Bytes() pads the last byte with zeros.
class TestBits {
public:
    TestBits& Put(int count, std::uint32_t value) {
        for (int i = count - 1; i >= 0; --i)
            bits.push_back(((value >> i) & 1u) != 0);
        return *this;
    }
    TestBits& PutBytes(const std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t b : bytes)
            Put(8, b);
        return *this;
    }
    int Count() const { return static_cast<int>(bits.size()); }
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<bool> bits;
};

// Fields of {width, value}, packed in order.
inline std::vector<std::uint8_t>
Packed(std::initializer_list<std::pair<int, std::uint32_t>> fields) {
    TestBits bits;
    for (const auto& f : fields)
        bits.Put(f.first, f.second);
    return bits.Bytes();
}

// What a framer (AdtsFramer, LoasFramer) makes of a stream fed in pieces of piece bytes.
template <class Framer>
std::vector<std::vector<std::uint8_t>> FeedInPieces(const std::vector<std::uint8_t>& stream,
                                                    int piece, Framer& framer) {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const int n = static_cast<int>(std::min<std::size_t>(piece, stream.size() - at));
        framer.Push(stream.data() + at, n, [&](const std::uint8_t* data, int length) {
            out.emplace_back(data, data + length);
        });
    }
    return out;
}
