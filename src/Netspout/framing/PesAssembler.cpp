// PES headers and payloads.
#include "PesAssembler.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int FixedHeader = 6;   // start code prefix, stream_id, PES_packet_length
constexpr int OptionalStart = 9; // the flags and PES_header_data_length after it

// Stream ids whose packets have no optional header: program_stream_map, padding, private 2,
// ECM, EMM, DSMCC, H.222.1 type E, program_stream_directory.
bool HasNoOptionalHeader(int streamId) {
    return streamId == 0xBC || streamId == 0xBE || streamId == 0xBF || streamId == 0xF0 ||
           streamId == 0xF1 || streamId == 0xF2 || streamId == 0xF8 || streamId == 0xFF;
}

} // namespace

void PesAssembler::Reset() {
    phase = Phase::WaitStart;
    headerLength = 0;
}

void PesAssembler::Lose(int count) {
    constexpr long MostPerPacket = 184;
    if (phase == Phase::WaitStart)
        return;
    if (phase == Phase::Payload && bounded) {
        // remaining stays what the PES can still hold at most; its end is sure to be ahead
        // only while the lost packets cannot have held all of that.
        uncertain += count * MostPerPacket;
        if (remaining > uncertain)
            return;
    }
    // The lost packets may have ended this PES and begun the next: the packets after them
    // that start none hold stream bytes all the same (a PES header comes only in a packet
    // that starts one), so they go on, unbounded, until the next start.
    phase = Phase::Payload;
    bounded = false;
}

int PesAssembler::Push(const std::uint8_t* payload, int n, bool payloadStart, std::uint8_t* out,
                       int room) {
    if (payloadStart) {
        if (phase == Phase::Header || (phase == Phase::Payload && bounded && remaining > 0))
            ++malformed;
        phase = Phase::Header;
        headerLength = 0;
        uncertain = 0;
        headerNeeded = FixedHeader;
    }
    int at = 0;
    if (phase == Phase::Header) {
        at = TakeHeader(payload, n);
        if (phase != Phase::Payload)
            return 0;
    }
    if (phase != Phase::Payload)
        return 0;
    long take = n - at;
    if (bounded) {
        take = std::min(take, remaining);
        remaining -= take;
        if (remaining == 0)
            phase = Phase::Skip;
    }
    take = std::min<long>(take, room);
    std::memcpy(out, payload + at, take);
    return static_cast<int>(take);
}

// Gathers header bytes; answers how many of data it took. Moves to Payload once the header is
// whole, to Skip for a stream id without payload of ours, to WaitStart when it is no header.
int PesAssembler::TakeHeader(const std::uint8_t* data, int n) {
    int at = 0;
    while (phase == Phase::Header && at < n) {
        const int take = std::min(headerNeeded - headerLength, n - at);
        std::memcpy(header + headerLength, data + at, take);
        headerLength += take;
        at += take;
        if (headerLength < headerNeeded)
            break;
        if (headerLength == FixedHeader) {
            const int streamId = header[3];
            if (header[0] != 0 || header[1] != 0 || header[2] != 1) {
                ++malformed;
                phase = Phase::WaitStart;
                break;
            }
            const long stated = (header[4] << 8) | header[5];
            bounded = stated != 0;
            remaining = stated;
            if (HasNoOptionalHeader(streamId)) {
                // Padding and the system streams carry nothing to play.
                phase = Phase::Skip;
                break;
            }
            headerNeeded = OptionalStart;
        } else if (headerLength == OptionalStart) {
            // The optional header starts with the bits 10.
            if ((header[6] & 0xC0) != 0x80 || (bounded && remaining < 3 + header[8])) {
                ++malformed;
                phase = Phase::WaitStart;
                break;
            }
            headerNeeded = OptionalStart + header[8];
            if (bounded)
                remaining -= 3 + header[8];
            if (headerNeeded == OptionalStart)
                phase = Phase::Payload;
        } else {
            phase = Phase::Payload;
        }
    }
    return at;
}
