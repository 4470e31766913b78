// Frame headers through ParseFrameHeader, and the format blocks and media types built from them:
// Layer III's MPEGLAYER3WAVEFORMAT (MPEG-1, MPEG-2 and MPEG-2.5) and Layer I/II's MPEG1WAVEFORMAT.
#include "StreamFormat.h"

#include <gtest/gtest.h>
#include <uuids.h>
#include <vfwmsgs.h>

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
    {{0xFF, 0xE3, 0x40, 0x00}, true, 2, 11025, 4000, 417},   // MPEG-2.5, 32 kbit/s
    {{0xFF, 0xE3, 0x84, 0x40}, true, 2, 12000, 8000, 768},   // MPEG-2.5, 64 kbit/s
    {{0xFF, 0xE2, 0x18, 0xC0}, true, 1, 8000, 1000, 144},    // MPEG-2.5, 8 kbit/s, CRC
    {{0xFF, 0xEB, 0x90, 0x44}, false, 0, 0, 0, 0},           // reserved version
    {{0xFF, 0xE5, 0x40, 0x00}, false, 0, 0, 0, 0},           // MPEG-2.5 Layer II
};

void PutLe(std::vector<uint8_t>& block, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        block.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The WAVEFORMATEX that heads both blocks, with the size of what follows it.
std::vector<uint8_t> WaveFormatHead(WORD tag, WORD channels, DWORD sampleRate, DWORD avgBytesPerSec,
                                    WORD blockAlign, WORD extraSize) {
    std::vector<uint8_t> b;
    PutLe(b, tag, 2);
    PutLe(b, channels, 2);
    PutLe(b, sampleRate, 4);
    PutLe(b, avgBytesPerSec, 4);
    PutLe(b, blockAlign, 2);
    PutLe(b, 0, 2); // wBitsPerSample
    PutLe(b, extraSize, 2);
    return b;
}

// The 30 bytes as the decoder reads them, written field by field, little-endian.
std::vector<uint8_t> ExpectedBlock(const HeaderCase& c) {
    std::vector<uint8_t> b =
        WaveFormatHead(0x0055, c.channels, c.sampleRate, c.avgBytesPerSec, c.blockAlign, 12);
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

const GUID Payload = {0x00000050, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID Mp3 = {0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

void ExpectStreamType(const CMediaType& type, const GUID& subtype,
                      const std::vector<uint8_t>& block) {
    EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(type.subtype, subtype);
    EXPECT_FALSE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(type.lSampleSize, 1u);
    EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
    EXPECT_EQ(type.pUnk, nullptr);
    ASSERT_EQ(type.cbFormat, block.size());
    ASSERT_NE(type.pbFormat, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(type.pbFormat, type.pbFormat + type.cbFormat), block);
}

// Layer III goes out as MP3 only, with its block: never as the payload subtype, whose decoder
// reads another block.
TEST_P(HeaderTable, MediaTypeCarriesTheBlockAsMp3Only) {
    const HeaderCase& c = GetParam();
    MpegAudioFormat format;
    if (!ParseFrameHeader(c.bytes, &format) || format.layer != 3)
        return; // rejected rows build nothing; the parse case checks them
    CMediaType first, second;
    ASSERT_EQ(BuildStreamMediaType(format, 0, &first), S_OK);
    ExpectStreamType(first, Mp3, ExpectedBlock(c));
    EXPECT_EQ(BuildStreamMediaType(format, 1, &second), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(BuildStreamMediaType(format, -1, &second), E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(FrameHeader, HeaderTable, ::testing::ValuesIn(HeaderCases));

struct Mpeg1Case {
    uint8_t bytes[4];
    bool accepted;
    WORD layer, channels;
    DWORD sampleRate, avgBytesPerSec;
    WORD blockAlign;
    WORD mode, emphasis, flags;
    int frameLength;
};

const Mpeg1Case Mpeg1Cases[] = {
    // clang-format off
    // MPEG-1 Layer II 192 kbit/s stereo, original: the padding varies at 44.1 kHz
    {{0xFF, 0xFD, 0xA0, 0x04}, true, 2, 2, 44100, 24000, 1, 0x01, 1, 0x14, 626},
    // 384 kbit/s single channel with CRC and copyright: the frame length as block align
    {{0xFF, 0xFC, 0xE4, 0xC8}, true, 2, 1, 48000, 48000, 1152, 0x08, 1, 0x1A, 1152},
    // Layer I 448 kbit/s joint stereo, 50/15 us emphasis: slots of four bytes
    {{0xFF, 0xFF, 0xE8, 0x41}, true, 1, 2, 32000, 56000, 672, 0x02, 2, 0x10, 672},
    // MPEG-2 Layer II 160 kbit/s (the lower rates' table) dual channel
    {{0xFF, 0xF5, 0xE4, 0x80}, true, 2, 2, 24000, 20000, 960, 0x04, 1, 0x00, 960},
    // MPEG-2 Layer I 32 kbit/s single channel
    {{0xFF, 0xF7, 0x18, 0xC0}, true, 1, 1, 16000, 4000, 96, 0x08, 1, 0x00, 96},
    // free format: no bit rate, no block
    {{0xFF, 0xFD, 0x04, 0x00}, true, 2, 2, 48000, 0, 1, 0x01, 1, 0x10, 0},
    {{0xFF, 0xFD, 0xB0, 0x06}, false, 0, 0, 0, 0, 0, 0, 0, 0, -1}, // reserved emphasis
    {{0xFF, 0xFD, 0xF0, 0x04}, false, 0, 0, 0, 0, 0, 0, 0, 0, -1}, // forbidden bit rate
    {{0xFF, 0xE5, 0x40, 0x00}, false, 0, 0, 0, 0, 0, 0, 0, 0, -1}, // MPEG-2.5 Layer II
    // clang-format on
};

// The 40 bytes as the MPEG Audio Decoder reads them, written field by field, little-endian.
std::vector<uint8_t> ExpectedMpeg1Block(const Mpeg1Case& c) {
    std::vector<uint8_t> b =
        WaveFormatHead(0x0050, c.channels, c.sampleRate, c.avgBytesPerSec, c.blockAlign, 22);
    PutLe(b, c.layer, 2);              // fwHeadLayer: 1 or 2 as ACM_MPEG_LAYER1/2
    PutLe(b, c.avgBytesPerSec * 8, 4); // dwHeadBitrate
    PutLe(b, c.mode, 2);               // fwHeadMode
    PutLe(b, 0, 2);                    // fwHeadModeExt
    PutLe(b, c.emphasis, 2);           // wHeadEmphasis
    PutLe(b, c.flags, 2);              // fwHeadFlags
    PutLe(b, 0, 4);                    // dwPTSLow
    PutLe(b, 0, 4);                    // dwPTSHigh
    return b;
}

class Mpeg1Table : public ::testing::TestWithParam<Mpeg1Case> {};

// Layers I and II: the MPEG1WAVEFORMAT, offered once, as the payload subtype.
TEST_P(Mpeg1Table, ParsesIntoTheMpeg1BlockOfferedOnce) {
    const Mpeg1Case& c = GetParam();
    EXPECT_EQ(FrameLength(c.bytes), c.frameLength);
    EXPECT_EQ(IsPlayableHeader(c.bytes), c.accepted);
    MPEGLAYER3WAVEFORMAT layer3;
    EXPECT_FALSE(ParseFrameHeader(c.bytes, &layer3));
    MpegAudioFormat format;
    format.layer = 9;
    ASSERT_EQ(ParseFrameHeader(c.bytes, &format), c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(format.layer, 9) << "a refused header leaves the record untouched";
        return;
    }
    EXPECT_EQ(format.layer, c.layer);
    ASSERT_EQ(format.BlockSize(), 40);
    EXPECT_EQ(std::vector<uint8_t>(format.Block(), format.Block() + 40), ExpectedMpeg1Block(c));
    CMediaType type, none;
    ASSERT_EQ(BuildStreamMediaType(format, 0, &type), S_OK);
    ExpectStreamType(type, Payload, ExpectedMpeg1Block(c));
    EXPECT_EQ(BuildStreamMediaType(format, 1, &none), VFW_S_NO_MORE_ITEMS);
}

INSTANTIATE_TEST_SUITE_P(FrameHeader, Mpeg1Table, ::testing::ValuesIn(Mpeg1Cases));

// The sync takes MPEG-2.5's eleven bits and refuses the reserved version; MPEG-2.5 frames hold
// half the samples of MPEG-1's, as MPEG-2's do.
TEST(FrameHeader, Mpeg25SyncAndFrameLength) {
    const struct {
        uint8_t bytes[4];
        bool sync;
        int length;
    } cases[] = {
        {{0xFF, 0xE3, 0x40, 0x00}, true, 208}, // 72 * 32000 / 11025
        {{0xFF, 0xE3, 0x42, 0x00}, true, 209}, // padded
        {{0xFF, 0xE2, 0x18, 0xC0}, true, 72},  // 8 kbit/s at 8 kHz
        {{0xFF, 0xE3, 0x84, 0x40}, true, 384}, // 64 kbit/s at 12 kHz
        {{0xFF, 0xEB, 0x90, 0x44}, false, -1}, // reserved version
        {{0xFF, 0xDB, 0x90, 0x44}, false, -1}, // ten sync bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFrameSync(c.bytes), c.sync) << int(c.bytes[1]);
        if (c.sync)
            EXPECT_EQ(FrameLength(c.bytes), c.length) << int(c.bytes[1]);
        const uint8_t datagram[9] = {0x00,       0x00, c.bytes[0], c.bytes[1], c.bytes[2],
                                     c.bytes[3], 0,    0,          0};
        EXPECT_EQ(FindFrameHeader(datagram, 9), c.sync ? 2 : -1) << int(c.bytes[1]);
    }
}

TEST(StreamMediaType, ReplacesAnEarlierTypeAndOwnsItsCopy) {
    MpegAudioFormat first, second;
    const uint8_t h1[4] = {0xFF, 0xFB, 0x90, 0x44};
    const uint8_t h2[4] = {0xFF, 0xF3, 0x84, 0xC4};
    ASSERT_TRUE(ParseFrameHeader(h1, &first));
    ASSERT_TRUE(ParseFrameHeader(h2, &second));
    CMediaType type;
    ASSERT_EQ(BuildStreamMediaType(first, 0, &type), S_OK);
    ASSERT_EQ(BuildStreamMediaType(second, 0, &type), S_OK);
    std::memset(&second.layer3, 0, sizeof(second.layer3));
    ASSERT_EQ(type.cbFormat, 30u);
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    EXPECT_EQ(wfx->nSamplesPerSec, 24000u);
    EXPECT_EQ(wfx->nChannels, 1);
}

} // namespace
