// MPEG audio frame headers as bytes: finding candidates in a datagram, reading a header's
// fields, the length of a frame and whether a header can follow another in one stream.
#pragma once

#include <cstdint>

// The fields of a header that passes IsPlayableHeader.
struct MpegHeaderFields {
    int layer;                // 1, 2 or 3
    bool mpeg1;               // false: MPEG-2 or MPEG-2.5, the lower sampling rates
    std::uint32_t sampleRate; // in Hz
    std::uint32_t kbits;      // 0 for free format
    int channelMode;          // the two mode bits: stereo, joint, dual, single (3)
    int emphasis;             // the two emphasis bits
    bool protectedByCrc;
    bool copyright;
    bool original;
    std::uint32_t samplesPerFrame;
};

// Position of the first frame sync (IsFrameSync), looking only at start positions below
// length - 4; -1 when there is none.
int FindFrameHeader(const std::uint8_t* data, int length);

// Whether the two bytes at data start a frame header: eleven sync bits, then a version that is
// not the reserved one (MPEG-1, MPEG-2, or MPEG-2.5 with its lowest rates).
inline bool IsFrameSync(const std::uint8_t* data) {
    return data[0] == 0xFF && (data[1] & 0xE0) == 0xE0 && (data[1] & 0x18) != 0x08;
}

// Bytes from this header to the next one, padding included, for any layer; 0 for free format
// (the length is not in the header); -1 for the reserved layer, the forbidden bit-rate index,
// the reserved rate index, the reserved emphasis or an MPEG-2.5 header of Layer I or II, which
// no real stream carries.
int FrameLength(const std::uint8_t* header);

// The padding slot that a header's frame carries when its padding bit is set: four bytes in
// Layer I, one in the others; 0 without the bit.
inline int PaddingBytes(const std::uint8_t* header) {
    if ((header[2] & 0x02) == 0)
        return 0;
    return ((header[1] >> 1) & 0x03) == 0x03 ? 4 : 1;
}

// Whether next can follow header in one stream: a sync with the same version, layer,
// protection, rate, channel mode, copyright, original and emphasis, a bit rate that is not
// forbidden, and free format exactly when header is free format.
bool IsSameStream(const std::uint8_t* header, const std::uint8_t* next);

// Layer III.
inline bool IsLayer3(const std::uint8_t* header) {
    return ((header[1] >> 1) & 0x03) == 0x01;
}

// Whether the filter plays a stream of this header: Layers I, II and III of MPEG-1 and MPEG-2,
// and Layer III of MPEG-2.5, each with a valid rate and bit-rate index.
bool IsPlayableHeader(const std::uint8_t* header);

// header: four bytes that pass IsFrameSync. True and fields filled for a playable header;
// false and fields untouched otherwise.
bool ReadMpegHeader(const std::uint8_t* header, MpegHeaderFields* fields);
