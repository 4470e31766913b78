// A small transport-stream muxer for the tests: PSI sections with their CRC-32, packets with
// adaptation fields, PES packets of given bytes, and continuity counters that a test can make
// skip or repeat. Written for building streams, not for speed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A long-form section with its CRC-32.
Bytes Section(int tableId, int extension, const Bytes& body, int version = 0, int sectionNumber = 0,
              int lastSectionNumber = 0, bool currentNext = true);

struct PatEntry {
    int program;
    int pmtPid;
};
Bytes PatSection(const std::vector<PatEntry>& programs, int version = 0, int sectionNumber = 0,
                 int lastSectionNumber = 0);

struct EsEntry {
    int streamType;
    int pid;
    Bytes descriptors;
};
Bytes PmtSection(int program, const std::vector<EsEntry>& streams, int version = 0,
                 bool currentNext = true);

// A descriptor: tag, length, body.
Bytes Descriptor(int tag, const Bytes& body);
Bytes Registration(const char* format);

struct SdtService {
    int id;
    Bytes name; // as sent, a character-table byte first where one is wanted
};
Bytes SdtSection(const std::vector<SdtService>& services);

Bytes Text(const std::string& text);

class TsMuxer {
public:
    struct PacketOptions {
        int adaptationLength = -1; // -1: only the stuffing the payload needs
        bool discontinuity = false;
        bool transportError = false;
        bool adaptationOnly = false;
    };

    // One packet; a payload shorter than 184 bytes is preceded by adaptation stuffing.
    void Packet(int pid, bool payloadStart, const Bytes& payload);
    void Packet(int pid, bool payloadStart, const Bytes& payload, const PacketOptions& options);
    // Sections of one PID, back to back behind one pointer field, in packets of at most
    // perPacket bytes of payload; the last packet padded with 0xFF.
    void Sections(int pid, const Bytes& sections, int perPacket = 184);
    // One PES packet (stream id 0xC0, a PTS) of es, in packets of at most perPacket bytes;
    // stated: PES_packet_length as written (-1: the true one, 0: unbounded).
    void Pes(int pid, const Bytes& es, int perPacket = 184, int stated = -1, int streamId = 0xC0);
    // The continuity counter of pid skips one packet, as if it had been lost.
    void Lose(int pid) { counters[pid] = (counters[pid] + 1) & 0x0F; }
    // The last packet again, as a duplicate.
    void RepeatLast();
    // A null packet, so that the packet before it is confirmed by the next sync byte.
    void Null() { Packet(0x1FFF, false, Bytes(184, 0xFF)); }

    const Bytes& Stream() const { return stream; }

private:
    int counters[8192] = {};
    Bytes stream;
};

// The usual small stream: PAT, PMT (program 1, MPEG-1 audio on 0x101), SDT when name is given,
// then es in PES packets of pesSize bytes.
Bytes SimpleStream(const Bytes& es, int pesSize = 1500, const std::string& name = "");

// Bytes that differ at every position, so that a misplaced byte shows.
Bytes Pattern(int n, int seed = 0);

// Pushes stream into push(data, n) in datagrams of the given sizes, cycled.
template <typename Push>
void CutInto(const Bytes& stream, const std::vector<int>& sizes, Push push) {
    std::size_t at = 0;
    for (std::size_t k = 0; at < stream.size(); ++k) {
        const std::size_t n = std::min<std::size_t>(sizes[k % sizes.size()], stream.size() - at);
        // Each datagram in a block of its own size, so that a read past it is caught.
        const Bytes datagram(stream.begin() + at, stream.begin() + at + n);
        push(datagram.data(), static_cast<int>(n));
        at += n;
    }
}
