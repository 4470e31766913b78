// Hostile datagrams for the source's intake: random bytes full of header-like pairs, RTP packets
// of MPEG audio (random CSRC lists, extensions, padding and fragment offsets) and 1316-byte
// transport-stream datagrams whose packets carry a real stream's bytes and a pair of
// confirming headers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// Random bytes with a 0xFF 0xFx pair about every 16 bytes.
inline std::vector<uint8_t> RandomWithSyncs(std::mt19937& random, size_t size) {
    std::vector<uint8_t> b(size);
    for (auto& x : b)
        x = static_cast<uint8_t>(random());
    for (size_t i = 0; i + 1 < size; i += 1 + random() % 31) {
        b[i] = 0xFF;
        b[i + 1] = static_cast<uint8_t>(0xF0 | (random() & 0x0F));
    }
    return b;
}

// An RTP packet of MPEG audio around payload.
inline std::vector<uint8_t> RtpShaped(std::mt19937& random, const std::vector<uint8_t>& payload) {
    const int csrcs = random() % 4;
    const bool extension = random() % 2 == 0, padded = random() % 3 == 0;
    std::vector<uint8_t> b = {
        static_cast<uint8_t>(0x80 | (padded ? 0x20 : 0) | (extension ? 0x10 : 0) | csrcs), 14};
    for (int i = 0; i < 10 + 4 * csrcs; ++i)
        b.push_back(static_cast<uint8_t>(random()));
    if (extension) {
        const int words = random() % 3;
        b.insert(b.end(), {0xBE, 0xDE, 0, static_cast<uint8_t>(words)});
        for (int i = 0; i < 4 * words; ++i)
            b.push_back(static_cast<uint8_t>(random()));
    }
    b.insert(b.end(), {0, 0, static_cast<uint8_t>(random() % 4), static_cast<uint8_t>(random())});
    b.insert(b.end(), payload.begin(), payload.end());
    if (padded) {
        const int padding = 1 + random() % 8;
        b.insert(b.end(), static_cast<size_t>(padding - 1), 0);
        b.push_back(static_cast<uint8_t>(padding));
    }
    return b;
}

// Seven 188-byte transport packets carrying a real stream's bytes.
inline std::vector<uint8_t> TransportShaped(std::mt19937& random,
                                            const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> b;
    size_t at = random() % (stream.size() - 7 * 184);
    for (int i = 0; i < 7; ++i, at += 184) {
        b.insert(b.end(), {0x47, static_cast<uint8_t>(random() % 0x20), 0x44,
                           static_cast<uint8_t>(0x10 | (random() % 16))});
        b.insert(b.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                 stream.begin() + static_cast<std::ptrdiff_t>(at + 184));
    }
    // Two headers of 144-byte frames (MPEG-2, 32 kbit/s, 16 kHz, mono) that confirm each other
    // inside one packet: only the transport-stream rule keeps them from being detected.
    const std::vector<uint8_t> shortFrame = {0xFF, 0xF3, 0x48, 0xC4};
    const size_t packet = 188 * (random() % 7) + 4 + random() % 30;
    std::copy(shortFrame.begin(), shortFrame.end(), b.begin() + packet);
    std::copy(shortFrame.begin(), shortFrame.end(), b.begin() + packet + 144);
    return b;
}
