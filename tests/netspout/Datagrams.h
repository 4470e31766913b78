// Datagrams for the receiver tests, and a wait for the first detected packet.
#pragma once

#include "FilterProbe.h"

#include "support.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace netspout_test {

using Bytes = std::vector<uint8_t>;

// 128 kbit/s, 44100 Hz, joint stereo.
inline const Bytes Layer3Header = {0xFF, 0xFB, 0x90, 0x44};

// filler bytes (never 0xFF) of the given length, distinct per tag.
inline Bytes Filler(size_t length, uint8_t tag) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<uint8_t>((tag + i * 7) % 0xF0);
    return b;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Bytes from one Layer3Header to the next.
constexpr size_t Layer3FrameLength = 417;

// A datagram with a Layer III header at offset, filled up to length bytes; when it reaches
// that far, a second header where the first one's frame ends confirms it.
inline Bytes FrameAt(size_t offset, size_t length, uint8_t tag) {
    Bytes b = Join({Filler(offset, tag), Layer3Header});
    Bytes tail = Filler(length > b.size() ? length - b.size() : 0, tag);
    b = Join({b, tail});
    if (offset + Layer3FrameLength + Layer3Header.size() <= b.size())
        std::copy(Layer3Header.begin(), Layer3Header.end(), b.begin() + offset + Layer3FrameLength);
    return b;
}

// Shortest datagram that FrameAt(offset, ...) makes detectable on its own.
inline size_t Confirmed(size_t offset) {
    return offset + Layer3FrameLength + Layer3Header.size();
}

// A port of its own for every case; each test binary has its own range (PORT_BASE).
inline int NextPort() {
    static int next = PORT_BASE;
    return next++;
}

inline bool WaitDetected(FilterProbe* filter, int ms = 3000) {
    return test::WaitFor([filter] { return filter->IsStreamDetected(); }, ms);
}

// An RTP packet of MPEG audio: the fixed header with sequence, the audio header with the
// fragment offset, the payload.
inline Bytes Rtp(uint16_t sequence, const Bytes& payload, uint16_t fragmentOffset = 0) {
    const Bytes header = {0x80,
                          14,
                          static_cast<uint8_t>(sequence >> 8),
                          static_cast<uint8_t>(sequence),
                          0,
                          0,
                          0,
                          1,
                          0x12,
                          0x34,
                          0x56,
                          0x78,
                          0,
                          0,
                          static_cast<uint8_t>(fragmentOffset >> 8),
                          static_cast<uint8_t>(fragmentOffset)};
    return Join({header, payload});
}

// The file cut into datagrams of size bytes, wherever the cut falls.
inline std::vector<Bytes> Cut(const Bytes& file, size_t size) {
    std::vector<Bytes> out;
    for (size_t at = 0; at < file.size(); at += size)
        out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                         file.begin() +
                             static_cast<std::ptrdiff_t>(std::min(at + size, file.size())));
    return out;
}

// An RTP packet of any payload type around payload.
inline Bytes RtpOf(int payloadType, uint16_t sequence, uint32_t timestamp, const Bytes& payload) {
    Bytes b = {0x80,
               static_cast<uint8_t>(payloadType),
               static_cast<uint8_t>(sequence >> 8),
               static_cast<uint8_t>(sequence),
               static_cast<uint8_t>(timestamp >> 24),
               static_cast<uint8_t>(timestamp >> 16),
               static_cast<uint8_t>(timestamp >> 8),
               static_cast<uint8_t>(timestamp),
               0x0B,
               0xAD,
               0xF0,
               0x0D};
    return Join({b, payload});
}

// packet (an RTP one) with its SSRC set.
inline Bytes WithSsrc(Bytes packet, uint32_t ssrc) {
    for (int i = 0; i < 4; ++i)
        packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    return packet;
}

// A transport stream in RTP packets of seven TS packets each, as ffmpeg's rtp_mpegts sends it,
// numbered from firstSequence.
inline std::vector<Bytes> TsInRtp(const Bytes& ts, uint32_t ssrc, uint16_t firstSequence) {
    std::vector<Bytes> out;
    uint16_t sequence = firstSequence;
    for (const Bytes& piece : Cut(ts, 1316))
        out.push_back(WithSsrc(RtpOf(33, sequence++, 0, piece), ssrc));
    return out;
}

// Everything queued until nothing more has come for quietMs, end to end.
inline Bytes DrainUntilQuiet(FilterProbe* filter, int quietMs = 500) {
    Bytes all;
    DWORD last = GetTickCount();
    while (GetTickCount() - last < static_cast<DWORD>(quietMs)) {
        for (const Bytes& packet : filter->DrainQueue()) {
            all.insert(all.end(), packet.begin(), packet.end());
            last = GetTickCount();
        }
        Sleep(10);
    }
    return all;
}

// What a reception of its own on 127.0.0.1 queues of datagrams sent from one socket, a few
// milliseconds apart.
inline Bytes QueuedOf(const std::vector<Bytes>& datagrams) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    if (filter->SetServer("127.0.0.1", port) != S_OK)
        return {};
    test::UdpSender sender;
    for (const Bytes& d : datagrams) {
        sender.Send("127.0.0.1", port, d);
        Sleep(2);
    }
    return DrainUntilQuiet(filter.Get());
}

// packet (an RTP one) with its sequence number set.
inline Bytes WithSequence(Bytes packet, uint16_t sequence) {
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    return packet;
}

} // namespace netspout_test
