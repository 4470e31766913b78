// The formats of uncompressed audio in RTP: the payload types whose number alone fixes it (L16
// at 44.1 kHz stereo (10) and mono (11), G.711 mu-law (0) and A-law (8) at 8 kHz mono), the
// ones a session description or a listener names for a dynamic type (PcmFormatText), and how
// their payloads become the samples that play.
#pragma once

#include <cstdint>

enum class PcmEncoding { L16, L24, MuLaw, ALaw };

// A PCM stream as RTP carries it; it plays as little-endian samples of this rate and channel
// count, 24-bit for L24 and 16-bit for the others.
struct PcmFormat {
    PcmEncoding encoding = PcmEncoding::L16;
    int sampleRate = 0;
    int channels = 0;
};

inline bool operator==(const PcmFormat& a, const PcmFormat& b) {
    return a.encoding == b.encoding && a.sampleRate == b.sampleRate && a.channels == b.channels;
}
inline bool operator!=(const PcmFormat& a, const PcmFormat& b) {
    return !(a == b);
}

// True and format filled for one of those types; false and format untouched for any other.
bool StaticPcmFormat(int payloadType, PcmFormat* format);

// The bytes of one played sample: 3 for L24, 2 for the others (G.711's 8-bit codes each become
// a 16-bit sample).
int PlayedSampleBytes(const PcmFormat& format);
// The bytes a second of the stream takes once played.
int PlayedBytesPerSecond(const PcmFormat& format);
// The bytes one RTP payload of n bytes becomes: its whole sample frames, played.
int PlayedLength(const PcmFormat& format, int n);
// A payload of n bytes as little-endian samples into out (room for PlayedLength); answers the
// bytes written.
int ToPlayedPcm(const PcmFormat& format, const std::uint8_t* payload, int n, std::uint8_t* out);
