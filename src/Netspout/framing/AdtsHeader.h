// ADTS frame headers as bytes (AAC as a sequence of self-describing frames, as transport
// streams and plain UDP carry it): finding candidates, reading a header's fields, the length
// of a frame, whether a header can follow another in one stream and whether a frame's CRC holds.
// Every function reads AdtsHeaderSize bytes of each header it is given.
#pragma once

#include <cstdint>

constexpr int AdtsHeaderSize = 7;
// The longest frame the 13-bit length can give, header included.
constexpr int MaxAdtsFrame = 8191;

// The fields of a header that AdtsFrameLength accepts.
struct AdtsHeaderFields {
    bool mpeg2;     // the ID bit: MPEG-2 AAC; else MPEG-4
    int objectType; // the profile + 1: 1 Main, 2 LC, 3 SSR, 4 LTP
    int rateIndex;  // 0 to 12
    std::uint32_t sampleRate;
    int channelConfiguration; // 0: a program config element in the frames names them
    int channels;             // 0 for channel configuration 0
    bool protectedByCrc;
    int frameLength;    // bytes, header included
    int headerLength;   // 7; with the CRC 9, and 2 more for each raw data block past the first
    int bufferFullness; // 0x7FF for a variable rate
    int rawDataBlocks;  // access units in the frame, 1 to 4
};

// Whether the two bytes at data start an ADTS header: twelve sync bits and layer 0.
inline bool IsAdtsSync(const std::uint8_t* data) {
    return data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
}

// Position of the first ADTS sync with a whole header's bytes from it; -1 when there is none.
int FindAdtsHeader(const std::uint8_t* data, int length);

// The frame's length, header included, for a header that passes IsAdtsSync; -1 for a
// reserved sampling frequency index, MPEG-2's reserved profile, or a length that leaves no
// room behind the header, which no real stream carries.
int AdtsFrameLength(const std::uint8_t* header);

// Whether next can follow header in one stream: a sync with the same fixed header (version,
// layer, protection, profile, rate, channel configuration, original and home bits; the private
// bit aside) and a valid frame length.
bool IsSameAdtsStream(const std::uint8_t* header, const std::uint8_t* next);

// header: AdtsHeaderSize bytes that pass IsAdtsSync. True and fields filled for a header that
// AdtsFrameLength accepts; false and fields untouched otherwise.
bool ReadAdtsHeader(const std::uint8_t* header, AdtsHeaderFields* fields);

// frame: one whole frame of length bytes (its header's frame length). False when its CRC is
// present, checkable and wrong, or the frame is shorter than its header says: the frame is
// damaged. The CRC of a frame of several raw data blocks guards its header and the blocks'
// positions, and is checked; that of a single block guards parts of the channel elements that
// only a decoder's parse delimits, and is left to the decoder (true).
bool AdtsCrcHolds(const std::uint8_t* frame, int length);
