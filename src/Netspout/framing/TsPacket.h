// One 188-byte transport packet: its header fields, its adaptation field's discontinuity flag and
// where its payload lies; and the continuity counter of one PID.
#pragma once

#include <cstdint>

constexpr int TsPacketSize = 188;
constexpr std::uint8_t TsSyncByte = 0x47;

struct TsPacket {
    int pid;
    bool payloadStart;   // payload_unit_start_indicator
    bool transportError; // transport_error_indicator
    bool scrambled;      // transport_scrambling_control other than 00
    bool discontinuity;  // discontinuity_indicator of the adaptation field
    bool hasPayload;     // adaptation_field_control 01 or 11
    int continuity;      // continuity_counter
    const std::uint8_t* payload;
    int payloadLength;
};

// packet: TsPacketSize bytes. False when it is no packet (no sync byte, the reserved
// adaptation_field_control, an adaptation field longer than the packet); out is then untouched.
bool ParseTsPacket(const std::uint8_t* packet, TsPacket* out);

// True for n bytes made of whole transport packets: the sync byte at every TsPacketSize-th.
bool IsWholeTsPackets(const std::uint8_t* data, int n);

// The continuity counter of one PID, which counts the packets that carry a payload. Datagrams
// that overtake each other bring packets after the ones they should follow: the values a gap
// skipped are owed, and a packet of an owed value that comes before the counter gets round to
// it again is a late one, dropped, rather than a jump that would break the packets around it.
class ContinuityCheck {
public:
    // The longest gap whose packets are owed: half the counter's round, so that a late
    // packet is told from a jump ahead.
    static constexpr int MostOwed = 8;

    // Packets missing before this one (0 when it follows in order, or starts the count, or the
    // adaptation field flags a discontinuity); -1 for a repeat of the last packet or a late one,
    // to be dropped. Packets without a payload leave the counter and answer 0.
    int Next(const TsPacket& packet);
    void Reset() {
        started = false;
        owed = 0;
    }

private:
    bool started = false;
    int last = 0;
    // Bit v: a packet of counter value v was skipped by a gap and may still come late.
    unsigned owed = 0;
};
