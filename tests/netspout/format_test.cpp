// Frame headers through ParseFrameHeader, and the format block and media type built from them.
#include "StreamFormat.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct HeaderCase {
    uint8_t bytes[4];
    bool accepted;
    WORD channels;
    DWORD sampleRate;
    DWORD avgBytesPerSec;
    WORD blockAlign;
};

const HeaderCase HeaderCases[] = {
    {{0xFF, 0xFB, 0x90, 0x44}, true, 2, 44100, 16000, 1},    // MPEG-1 128 kbit/s joint stereo
    {{0xFF, 0xFB, 0x94, 0x64}, true, 2, 48000, 16000, 384},  // frame length as block align
    {{0xFF, 0xFB, 0x98, 0xC4}, true, 1, 32000, 16000, 576},  // single channel
    {{0xFF, 0xF3, 0x84, 0xC4}, true, 1, 24000, 8000, 384},   // MPEG-2, same factor 144000
    {{0xFF, 0xF3, 0x80, 0x40}, true, 2, 22050, 8000, 417},   // truncated division
    {{0xFF, 0xF3, 0xE8, 0x80}, true, 2, 16000, 20000, 1440}, // MPEG-2 table's index 14, dual
    {{0xFF, 0xFB, 0x00, 0x00}, true, 2, 44100, 0, 1},        // free format
    {{0xFF, 0xFB, 0xF4, 0x00}, false, 0, 0, 0, 0},           // forbidden bit-rate index
    {{0xFF, 0xFB, 0x9C, 0x00}, false, 0, 0, 0, 0},           // reserved rate index
    {{0xFF, 0xFA, 0x92, 0x00}, true, 2, 44100, 16000, 1},    // protection clear, padding set
    {{0xFF, 0xFD, 0x90, 0x44}, false, 0, 0, 0, 0},           // Layer II
    {{0xFF, 0xFF, 0x90, 0x44}, false, 0, 0, 0, 0},           // Layer I
    {{0xFF, 0xF9, 0x90, 0x44}, false, 0, 0, 0, 0},           // reserved layer
};

void PutLe(std::vector<uint8_t>& block, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        block.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 30 bytes as the decoder reads them, written field by field, little-endian.
std::vector<uint8_t> ExpectedBlock(const HeaderCase& c) {
    std::vector<uint8_t> b;
    PutLe(b, 0x0055, 2);
    PutLe(b, c.channels, 2);
    PutLe(b, c.sampleRate, 4);
    PutLe(b, c.avgBytesPerSec, 4);
    PutLe(b, c.blockAlign, 2);
    PutLe(b, 0, 2);  // wBitsPerSample
    PutLe(b, 12, 2); // cbSize
    PutLe(b, 1, 2);  // wID: MPEG
    PutLe(b, 0, 4);  // fdwFlags: ISO padding
    PutLe(b, 1, 2);  // nBlockSize
    PutLe(b, 1, 2);  // nFramesPerBlock
    PutLe(b, 0, 2);  // nCodecDelay
    return b;
}

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, ParsesIntoTheWholeBlock) {
    const HeaderCase& c = GetParam();
    MPEGLAYER3WAVEFORMAT format;
    std::memset(&format, 0xA5, sizeof(format));
    const bool accepted = ParseFrameHeader(c.bytes, &format);
    ASSERT_EQ(accepted, c.accepted);
    if (!accepted) {
        std::vector<uint8_t> untouched(sizeof(format), 0xA5);
        EXPECT_EQ(std::memcmp(&format, untouched.data(), sizeof(format)), 0);
        return;
    }
    ASSERT_EQ(sizeof(format), 30u);
    const std::vector<uint8_t> expected = ExpectedBlock(c);
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&format),
                                   reinterpret_cast<uint8_t*>(&format) + 30),
              expected);
}

TEST_P(HeaderTable, MediaTypeCarriesTheBlock) {
    const HeaderCase& c = GetParam();
    MPEGLAYER3WAVEFORMAT format;
    if (!ParseFrameHeader(c.bytes, &format))
        return; // rejected rows build nothing; the parse case checks them
    CMediaType type;
    ASSERT_EQ(BuildStreamMediaType(format, &type), S_OK);
    EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
    const GUID payload = {
        0x00000050, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    EXPECT_EQ(type.subtype, payload);
    EXPECT_FALSE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(type.lSampleSize, 1u);
    EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
    EXPECT_EQ(type.pUnk, nullptr);
    ASSERT_EQ(type.cbFormat, 30u);
    ASSERT_NE(type.pbFormat, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(type.pbFormat, type.pbFormat + 30), ExpectedBlock(c));
}

INSTANTIATE_TEST_SUITE_P(FrameHeader, HeaderTable, ::testing::ValuesIn(HeaderCases));

TEST(StreamMediaType, ReplacesAnEarlierTypeAndOwnsItsCopy) {
    MPEGLAYER3WAVEFORMAT first, second;
    const uint8_t h1[4] = {0xFF, 0xFB, 0x90, 0x44};
    const uint8_t h2[4] = {0xFF, 0xF3, 0x84, 0xC4};
    ASSERT_TRUE(ParseFrameHeader(h1, &first));
    ASSERT_TRUE(ParseFrameHeader(h2, &second));
    CMediaType type;
    ASSERT_EQ(BuildStreamMediaType(first, &type), S_OK);
    ASSERT_EQ(BuildStreamMediaType(second, &type), S_OK);
    std::memset(&second, 0, sizeof(second));
    ASSERT_EQ(type.cbFormat, 30u);
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    EXPECT_EQ(wfx->nSamplesPerSec, 24000u);
    EXPECT_EQ(wfx->nChannels, 1);
}

} // namespace
