// Takes the PES packets of one elementary stream apart from its transport packets' payloads and
// hands on the bytes they carry: the PES header, which may run across packets, is skipped, and
// bytes past a PES packet's stated length are dropped. Output starts at the first PES start.
#pragma once

#include <cstdint>

class PesAssembler {
public:
    // One packet's payload on the stream's PID; payloadStart: its payload_unit_start_indicator.
    // The stream bytes it carries go to out, at most room of them; answers how many.
    int Push(const std::uint8_t* payload, int n, bool payloadStart, std::uint8_t* out, int room);
    // count packets of the stream were lost. The PES under way goes on, bounded, when the
    // lost packets cannot have held its end; otherwise the packets after them go on unbounded
    // until the next PES start: they can hold no PES header, and the frames in them are whole
    // (the decoder finds the next frame header), where waiting for the start would lose them.
    void Lose(int count);
    // Waits for the next PES start again.
    void Reset();

    // PES packets whose header was not one, or ended before their stated length.
    long Malformed() const { return malformed; }

private:
    enum class Phase { WaitStart, Header, Payload, Skip };

    int TakeHeader(const std::uint8_t* data, int n);

    // The fixed part, the flags and the longest optional header.
    static constexpr int MaxHeader = 9 + 255;

    Phase phase = Phase::WaitStart;
    std::uint8_t header[MaxHeader];
    int headerLength = 0;
    int headerNeeded = 0;
    bool bounded = false; // PES_packet_length is not 0
    long remaining = 0;   // payload bytes still to come when bounded, at most
    long uncertain = 0;   // of those, how many the packets lost since its start may have held
    long malformed = 0;
};
