// The sending side of Pro-MPEG FEC for the tests, written from the packet layout: RTP packets
// of a transport stream (payload type 33, a constant size), and the row and column FEC packets
// of an L x D matrix over them, each field as a sender fills it.
#pragma once

#include "FecPacket.h"

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Media packet number i of a stream: sequence first + i, its own timestamp and bytes.
inline Bytes MediaPacket(std::uint16_t first, int i, std::uint32_t ssrc = 0x6C9DA2E8,
                         int size = 1328) {
    Bytes p(size);
    const std::uint16_t sequence = static_cast<std::uint16_t>(first + i);
    const std::uint32_t timestamp = 0x09D90BF7u + 3600u * static_cast<std::uint32_t>(i / 3);
    p[0] = 0x80;
    p[1] = 33;
    p[2] = sequence >> 8;
    p[3] = sequence & 0xFF;
    for (int b = 0; b < 4; ++b) {
        p[4 + b] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * b));
        p[8 + b] = static_cast<std::uint8_t>(ssrc >> (24 - 8 * b));
    }
    for (int b = 12; b < size; ++b)
        p[b] = static_cast<std::uint8_t>((b == 12 ? 0x47 : b * 7 + i * 13) & 0xFF);
    return p;
}

// The FEC packet over members (the protected packets, in order), as a sender writes it.
inline Bytes FecOver(const std::vector<const Bytes*>& members, FecLine line, int offset,
                     int count) {
    int longest = 0;
    for (const Bytes* m : members)
        if (static_cast<int>(m->size()) - 12 > longest)
            longest = static_cast<int>(m->size()) - 12;
    Bytes f(28 + longest, 0);
    std::uint8_t bits = 0, second = 0;
    std::uint16_t length = 0;
    std::uint8_t timestamp[4] = {};
    for (const Bytes* m : members) {
        bits ^= (*m)[0] & 0x3F;
        second ^= (*m)[1];
        length ^= static_cast<std::uint16_t>(m->size() - 12);
        for (int b = 0; b < 4; ++b)
            timestamp[b] ^= (*m)[4 + b];
        for (size_t b = 12; b < m->size(); ++b)
            f[28 + b - 12] ^= (*m)[b];
    }
    const std::uint16_t snBase =
        static_cast<std::uint16_t>(((*members[0])[2] << 8) | (*members[0])[3]);
    f[0] = 0x80 | bits;
    f[1] = (second & 0x80) | 96;
    f[2] = 0x12;
    f[3] = 0x34;
    for (int b = 0; b < 4; ++b)
        f[4 + b] = (*members[0])[4 + b];
    f[12] = snBase >> 8;
    f[13] = snBase & 0xFF;
    f[14] = length >> 8;
    f[15] = length & 0xFF;
    f[16] = 0x80 | (second & 0x7F);
    for (int b = 0; b < 4; ++b)
        f[20 + b] = timestamp[b];
    f[24] = line == FecLine::Row ? 0x40 : 0x00;
    f[25] = static_cast<std::uint8_t>(offset);
    f[26] = static_cast<std::uint8_t>(count);
    return f;
}

// The row FEC of the row starting at packet i of stream, and the column FEC of the column
// starting there, for a matrix of l columns and d rows.
inline Bytes RowFec(const std::vector<Bytes>& stream, int i, int l) {
    std::vector<const Bytes*> members;
    for (int k = 0; k < l; ++k)
        members.push_back(&stream[i + k]);
    return FecOver(members, FecLine::Row, 1, l);
}

inline Bytes ColumnFec(const std::vector<Bytes>& stream, int i, int l, int d) {
    std::vector<const Bytes*> members;
    for (int k = 0; k < d; ++k)
        members.push_back(&stream[i + k * l]);
    return FecOver(members, FecLine::Column, l, d);
}
