// One packet of Pro-MPEG FEC, the XOR parity that a sender of RTP transport streams sends
// beside the stream: an RTP packet of a dynamic payload type with SSRC 0, a 16-byte FEC header
// that names the media packets it protects (a row of L packets in sequence, or a column of D
// packets L apart) and the XOR of their header fields, lengths and payloads.
#pragma once

#include <cstdint>

enum class FecLine { Column, Row };

struct FecPacket {
    FecLine line;
    // The protected packets: sequence numbers snBase + k * offset for k from 0 to count - 1
    // (offset 1 and count L along a row; offset L and count D down a column).
    std::uint16_t snBase;
    int offset;
    int count;
    // The XOR of the protected packets' fields: their lengths after the fixed 12-byte header,
    // the first header byte's P, X and CC bits, the marker, the payload type, the timestamp.
    std::uint16_t lengthRecovery;
    std::uint8_t headerBitsRecovery;
    bool markerRecovery;
    std::uint8_t payloadTypeRecovery;
    std::uint32_t timestampRecovery;
    // The XOR of their bytes after the fixed header, each padded with zeros to this length.
    const std::uint8_t* payload;
    int payloadLength;
};

// The sides of the matrix a sender may use: L and D from 4 to 20, L x D at most 100.
constexpr int MinFecSide = 4;
constexpr int MaxFecSide = 20;
constexpr int MaxFecCells = 100;
// The FEC header behind the fixed RTP header.
constexpr int FecHeaderOffset = 12;
constexpr int FecHeaderSize = 16;

// True when the n bytes are such a packet with every field within its rules (version 2, a
// dynamic payload type, SSRC 0, the E bit set, no mask, no extension, XOR, sides in range);
// packet is filled only then, its payload pointing into data.
bool ReadFecPacket(const std::uint8_t* data, int n, FecPacket* packet);
