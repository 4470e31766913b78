// The inflater against zlib's own deflate: texts like session descriptions and random bytes,
// at every level and strategy (stored, fixed and dynamic blocks), come back byte for byte; a
// stream cut short, one with a byte changed and one that grows past the output are refused.
#include "Inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Compress(const Bytes& in, int level, int strategy) {
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Description(int repeats) {
    std::string text = "v=0\r\no=- 1234 1 IN IP4 192.0.2.1\r\ns=Radio One\r\n";
    for (int i = 0; i < repeats; ++i)
        text +=
            "a=x-line:" + std::to_string(i * 7919 % 1000) + " " + std::string(i % 13, 'q') + "\r\n";
    return Bytes(text.begin(), text.end());
}

Bytes Random(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(random() % 7 == 0 ? random() : 'a' + random() % 4);
    return b;
}

TEST(Inflater, GivesBackWhatZlibDeflated) {
    const std::vector<Bytes> inputs = {Bytes{},          Bytes{'v'},      Description(1),
                                       Description(200), Random(3000, 1), Random(16000, 2)};
    for (const Bytes& input : inputs)
        for (int level : {0, 1, 6, 9})
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
                SCOPED_TRACE(std::to_string(input.size()) + " bytes, level " +
                             std::to_string(level) + ", strategy " + std::to_string(strategy));
                const Bytes packed = Compress(input, level, strategy);
                Bytes out(16384);
                int length = -1;
                ASSERT_EQ(InflateZlib(packed.data(), static_cast<int>(packed.size()), out.data(),
                                      static_cast<int>(out.size()), &length),
                          InflateResult::Done);
                out.resize(length);
                EXPECT_EQ(out, input);
            }
}

TEST(Inflater, RefusesBrokenAndOversizedStreams) {
    const Bytes input = Description(100);
    const Bytes packed = Compress(input, 9, Z_DEFAULT_STRATEGY);
    Bytes out(16384);
    int length = -1;
    for (std::size_t cut :
         {std::size_t(0), std::size_t(1), std::size_t(2), packed.size() / 2, packed.size() - 1}) {
        EXPECT_EQ(InflateZlib(packed.data(), static_cast<int>(cut), out.data(), 16384, &length),
                  InflateResult::Malformed)
            << cut;
        EXPECT_EQ(length, 0);
    }
    // A changed byte is refused, by the codes or by the check at the end.
    int refused = 0;
    for (std::size_t at = 2; at < packed.size(); ++at) {
        Bytes broken = packed;
        broken[at] ^= 0x10;
        if (InflateZlib(broken.data(), static_cast<int>(broken.size()), out.data(), 16384,
                        &length) != InflateResult::Done)
            ++refused;
    }
    EXPECT_EQ(refused, static_cast<int>(packed.size()) - 2);
    // The header: not deflate, a check that fails, a dictionary asked for.
    for (Bytes header : {Bytes{0x79, 0x9C}, Bytes{0x78, 0x9D}, Bytes{0x78, 0xBB}}) {
        Bytes broken = packed;
        broken[0] = header[0];
        broken[1] = header[1];
        EXPECT_EQ(
            InflateZlib(broken.data(), static_cast<int>(broken.size()), out.data(), 16384, &length),
            InflateResult::Malformed);
    }
    // A small stream that grows past the output: stopped at the output's end.
    const Bytes zeros(1 << 20, 0);
    const Bytes bomb = Compress(zeros, 9, Z_DEFAULT_STRATEGY);
    ASSERT_LT(bomb.size(), 2000u);
    EXPECT_EQ(InflateZlib(bomb.data(), static_cast<int>(bomb.size()), out.data(), 16384, &length),
              InflateResult::TooLarge);
    EXPECT_EQ(InflateZlib(packed.data(), static_cast<int>(packed.size()), out.data(),
                          static_cast<int>(input.size()) - 1, &length),
              InflateResult::TooLarge);
}

} // namespace
