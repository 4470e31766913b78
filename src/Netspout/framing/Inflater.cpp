// The inflater: stored, fixed and dynamic Huffman blocks, through a bit reader that fails on a
// read past the input, with canonical Huffman tables decoded code length by code length.
#include "Inflater.h"

namespace {

constexpr int MaxBits = 15;
constexpr int MaxLiteralCodes = 288;
constexpr int MaxDistanceCodes = 30;

class BitReader {
public:
    BitReader(const std::uint8_t* in, int n) : in(in), n(n) {}
    // count bits (0 to 16), least significant first; false past the end.
    bool Bits(int count, int* value) {
        while (held < count) {
            if (at == n)
                return false;
            buffer |= static_cast<std::uint32_t>(in[at++]) << held;
            held += 8;
        }
        *value = static_cast<int>(buffer & ((1u << count) - 1));
        buffer >>= count;
        held -= count;
        return true;
    }
    // Drops the bits of the byte under way (stored blocks start at a byte).
    void AlignToByte() {
        buffer = 0;
        held = 0;
    }
    bool Byte(std::uint8_t* value) {
        if (at == n)
            return false;
        *value = in[at++];
        return true;
    }
    int Position() const { return at; }

private:
    const std::uint8_t* in;
    int n;
    int at = 0;
    std::uint32_t buffer = 0;
    int held = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
    short counts[MaxBits + 1];
    short symbols[MaxLiteralCodes];
};

// False for lengths that over-subscribe the code (an incomplete code is allowed, as deflate
// allows one for a single distance code).
bool Build(Huffman* h, const unsigned char* lengths, int n) {
    for (short& c : h->counts)
        c = 0;
    for (int i = 0; i < n; ++i)
        ++h->counts[lengths[i]];
    int left = 1;
    for (int len = 1; len <= MaxBits; ++len) {
        left <<= 1;
        left -= h->counts[len];
        if (left < 0)
            return false;
    }
    short offsets[MaxBits + 1];
    offsets[1] = 0;
    for (int len = 1; len < MaxBits; ++len)
        offsets[len + 1] = static_cast<short>(offsets[len] + h->counts[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i] != 0)
            h->symbols[offsets[lengths[i]]++] = static_cast<short>(i);
    return true;
}

// One symbol, read bit by bit; -1 for a code the table does not hold or the input's end.
int Decode(BitReader& bits, const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= MaxBits; ++len) {
        int bit = 0;
        if (!bits.Bits(1, &bit))
            return -1;
        code |= bit;
        const int count = h.counts[len];
        if (code - count < first)
            return h.symbols[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

const short lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const short lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const short distanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const short distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class Inflation {
public:
    Inflation(const std::uint8_t* in, int n, std::uint8_t* out, int size)
        : bits(in, n), out(out), size(size) {}

    InflateResult Run();
    int Length() const { return written; }
    int Consumed() const { return bits.Position(); }

private:
    InflateResult Stored();
    InflateResult Codes(const Huffman& literals, const Huffman& distances);
    InflateResult Fixed();
    InflateResult Dynamic();

    BitReader bits;
    std::uint8_t* out;
    int size;
    int written = 0;
};

InflateResult Inflation::Run() {
    int last = 0;
    do {
        int type = 0;
        if (!bits.Bits(1, &last) || !bits.Bits(2, &type))
            return InflateResult::Malformed;
        InflateResult result = InflateResult::Malformed;
        if (type == 0)
            result = Stored();
        else if (type == 1)
            result = Fixed();
        else if (type == 2)
            result = Dynamic();
        if (result != InflateResult::Done)
            return result;
    } while (!last);
    return InflateResult::Done;
}

InflateResult Inflation::Stored() {
    bits.AlignToByte();
    std::uint8_t b[4];
    for (std::uint8_t& x : b)
        if (!bits.Byte(&x))
            return InflateResult::Malformed;
    const int length = b[0] | (b[1] << 8);
    if ((b[2] | (b[3] << 8)) != (~length & 0xFFFF))
        return InflateResult::Malformed;
    for (int i = 0; i < length; ++i) {
        std::uint8_t x = 0;
        if (!bits.Byte(&x))
            return InflateResult::Malformed;
        if (written == size)
            return InflateResult::TooLarge;
        out[written++] = x;
    }
    return InflateResult::Done;
}

InflateResult Inflation::Codes(const Huffman& literals, const Huffman& distances) {
    for (;;) {
        int symbol = Decode(bits, literals);
        if (symbol < 0)
            return InflateResult::Malformed;
        if (symbol < 256) {
            if (written == size)
                return InflateResult::TooLarge;
            out[written++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 256)
            return InflateResult::Done;
        symbol -= 257;
        if (symbol >= 29)
            return InflateResult::Malformed;
        int extra = 0;
        if (!bits.Bits(lengthExtra[symbol], &extra))
            return InflateResult::Malformed;
        const int length = lengthBase[symbol] + extra;
        const int d = Decode(bits, distances);
        if (d < 0 || d >= 30 || !bits.Bits(distanceExtra[d], &extra))
            return InflateResult::Malformed;
        const int distance = distanceBase[d] + extra;
        if (distance > written)
            return InflateResult::Malformed;
        if (length > size - written)
            return InflateResult::TooLarge;
        for (int i = 0; i < length; ++i, ++written)
            out[written] = out[written - distance];
    }
}

struct FixedCodes {
    Huffman literals, distances;
};

FixedCodes MakeFixedCodes() {
    FixedCodes codes;
    unsigned char lengths[MaxLiteralCodes];
    int i = 0;
    for (; i < 144; ++i)
        lengths[i] = 8;
    for (; i < 256; ++i)
        lengths[i] = 9;
    for (; i < 280; ++i)
        lengths[i] = 7;
    for (; i < MaxLiteralCodes; ++i)
        lengths[i] = 8;
    Build(&codes.literals, lengths, MaxLiteralCodes);
    for (i = 0; i < MaxDistanceCodes; ++i)
        lengths[i] = 5;
    Build(&codes.distances, lengths, MaxDistanceCodes);
    return codes;
}

InflateResult Inflation::Fixed() {
    // Made once, by whichever thread inflates first.
    static const FixedCodes codes = MakeFixedCodes();
    return Codes(codes.literals, codes.distances);
}

InflateResult Inflation::Dynamic() {
    static const unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    int literalCount = 0, distanceCount = 0, lengthCount = 0;
    if (!bits.Bits(5, &literalCount) || !bits.Bits(5, &distanceCount) ||
        !bits.Bits(4, &lengthCount))
        return InflateResult::Malformed;
    literalCount += 257;
    distanceCount += 1;
    lengthCount += 4;
    if (literalCount > 286 || distanceCount > MaxDistanceCodes)
        return InflateResult::Malformed;
    unsigned char lengths[MaxLiteralCodes + MaxDistanceCodes] = {};
    for (int i = 0; i < lengthCount; ++i) {
        int v = 0;
        if (!bits.Bits(3, &v))
            return InflateResult::Malformed;
        lengths[order[i]] = static_cast<unsigned char>(v);
    }
    Huffman lengthCode;
    if (!Build(&lengthCode, lengths, 19))
        return InflateResult::Malformed;
    for (int i = 0; i < 19; ++i)
        lengths[i] = 0;
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = Decode(bits, lengthCode);
        if (symbol < 0)
            return InflateResult::Malformed;
        if (symbol < 16) {
            lengths[i++] = static_cast<unsigned char>(symbol);
            continue;
        }
        int repeat = 0, value = 0;
        if (symbol == 16) {
            if (i == 0 || !bits.Bits(2, &repeat))
                return InflateResult::Malformed;
            value = lengths[i - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!bits.Bits(3, &repeat))
                return InflateResult::Malformed;
            repeat += 3;
        } else {
            if (!bits.Bits(7, &repeat))
                return InflateResult::Malformed;
            repeat += 11;
        }
        if (i + repeat > total)
            return InflateResult::Malformed;
        while (repeat-- > 0)
            lengths[i++] = static_cast<unsigned char>(value);
    }
    // A block without its end-of-block code could never end.
    if (lengths[256] == 0)
        return InflateResult::Malformed;
    Huffman literals, distances;
    if (!Build(&literals, lengths, literalCount) ||
        !Build(&distances, lengths + literalCount, distanceCount))
        return InflateResult::Malformed;
    return Codes(literals, distances);
}

std::uint32_t Adler32(const std::uint8_t* data, int n) {
    std::uint32_t a = 1, b = 0;
    for (int i = 0; i < n; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

} // namespace

InflateResult InflateZlib(const std::uint8_t* in, int n, std::uint8_t* out, int size, int* length) {
    *length = 0;
    // The header: deflate with a window of at most 32 KiB, a check that holds, no dictionary.
    if (n < 6 || (in[0] & 0x0F) != 8 || (in[0] >> 4) > 7 || ((in[0] << 8) | in[1]) % 31 != 0 ||
        (in[1] & 0x20) != 0)
        return InflateResult::Malformed;
    Inflation inflation(in + 2, n - 2, out, size);
    const InflateResult result = inflation.Run();
    if (result != InflateResult::Done)
        return result;
    const int at = 2 + inflation.Consumed();
    if (n - at < 4)
        return InflateResult::Malformed;
    const std::uint32_t check = (static_cast<std::uint32_t>(in[at]) << 24) |
                                (static_cast<std::uint32_t>(in[at + 1]) << 16) |
                                (static_cast<std::uint32_t>(in[at + 2]) << 8) | in[at + 3];
    if (check != Adler32(out, inflation.Length()))
        return InflateResult::Malformed;
    *length = inflation.Length();
    return InflateResult::Done;
}
