// The PCM payloads' samples: the G.711 tables against the law's decoded values and against
// ffmpeg's decode of every code, L16's and L24's byte order, the static payload types' formats
// and the formats named as text.
#include "G711.h"
#include "LinearPcm.h"
#include "PcmFormatText.h"
#include "PcmPayloadType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct LawCase {
    std::uint8_t code;
    std::int16_t muLaw;
    std::int16_t aLaw;
};

// Codes at the ends and in the middle of the laws' segments, with the G.711 decoder output
// (mu-law in 14-bit units times 4, A-law in 13-bit units times 8).
const LawCase LawCases[] = {
    {0x00, -32124, -5504}, {0x0F, -16764, -6784}, {0x2A, -5372, -32256},
    {0x55, -716, -8},      {0x7F, 0, -848},       {0x80, 32124, 5504},
    {0xAA, 5372, 32256},   {0xD5, 716, 8},        {0xFF, 0, 848},
};

std::vector<std::int16_t> ReadSamples(const std::string& name) {
    std::ifstream file(std::string(G711_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

std::vector<std::uint8_t> AllCodes() {
    std::vector<std::uint8_t> codes(256);
    for (int i = 0; i < 256; ++i)
        codes[i] = static_cast<std::uint8_t>(i);
    return codes;
}

} // namespace

TEST(G711, DecodesTheLawsValues) {
    for (const LawCase& c : LawCases) {
        EXPECT_EQ(MuLawSample(c.code), c.muLaw) << "mu-law code " << int(c.code);
        EXPECT_EQ(ALawSample(c.code), c.aLaw) << "A-law code " << int(c.code);
    }
}

TEST(G711, MatchesFfmpegOnEveryCode) {
    const std::vector<std::uint8_t> codes = AllCodes();
    struct Law {
        const char* fixture;
        void (*decode)(const std::uint8_t*, int, std::int16_t*);
    };
    for (const Law& law : {Law{"mulaw.s16", DecodeMuLaw}, Law{"alaw.s16", DecodeALaw}}) {
        const std::vector<std::int16_t> expected = ReadSamples(law.fixture);
        ASSERT_EQ(expected.size(), 256u) << law.fixture;
        std::vector<std::int16_t> samples(256);
        law.decode(codes.data(), 256, samples.data());
        EXPECT_EQ(samples, expected) << law.fixture;
    }
}

TEST(G711, LawsAreOddSymmetric) {
    // A code and its sign-flipped twin stand for opposite samples.
    for (int code = 0; code < 128; ++code) {
        EXPECT_EQ(MuLawSample(code), -MuLawSample(code | 0x80)) << code;
        EXPECT_EQ(ALawSample(code), -ALawSample(code | 0x80)) << code;
    }
}

TEST(L16, SwapsEachSampleAndLeavesAnOddByte) {
    const std::uint8_t network[] = {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFE, 0x77};
    std::uint8_t out[7] = {0, 0, 0, 0, 0, 0, 0xAA};
    L16ToLittleEndian(network, 7, out);
    const std::uint8_t expected[] = {0x34, 0x12, 0x00, 0x80, 0xFE, 0xFF, 0xAA};
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 7),
              std::vector<std::uint8_t>(expected, expected + 7));
}

TEST(L16, SwapsInPlace) {
    std::uint8_t samples[] = {0x01, 0x02, 0x03, 0x04};
    L16ToLittleEndian(samples, 4, samples);
    const std::uint8_t expected[] = {0x02, 0x01, 0x04, 0x03};
    EXPECT_EQ(std::vector<std::uint8_t>(samples, samples + 4),
              std::vector<std::uint8_t>(expected, expected + 4));
}

TEST(StaticPcmType, FormatsOfTheStaticTypes) {
    const struct {
        int payloadType;
        bool pcm;
        PcmEncoding encoding;
        int sampleRate, channels, bytesPerSecond;
        int payload, played; // a payload's bytes and what they play as
    } cases[] = {
        // clang-format off
        {10, true, PcmEncoding::L16, 44100, 2, 176400, 1411, 1408}, // whole stereo samples
        {11, true, PcmEncoding::L16, 44100, 1, 88200, 883, 882},
        {0, true, PcmEncoding::MuLaw, 8000, 1, 16000, 160, 320},   // each code two bytes
        {8, true, PcmEncoding::ALaw, 8000, 1, 16000, 161, 322},
        {14, false, PcmEncoding::L16, 0, 0, 0, 0, 0},  // MPEG audio
        {33, false, PcmEncoding::L16, 0, 0, 0, 0, 0},  // a transport stream
        {9, false, PcmEncoding::L16, 0, 0, 0, 0, 0},   // G.722: compressed
        {96, false, PcmEncoding::L16, 0, 0, 0, 0, 0},  // dynamic: the type alone says nothing
        // clang-format on
    };
    for (const auto& c : cases) {
        PcmFormat format;
        format.sampleRate = -1;
        ASSERT_EQ(StaticPcmFormat(c.payloadType, &format), c.pcm) << c.payloadType;
        if (!c.pcm) {
            EXPECT_EQ(format.sampleRate, -1) << c.payloadType;
            continue;
        }
        EXPECT_EQ(format.encoding, c.encoding) << c.payloadType;
        EXPECT_EQ(format.sampleRate, c.sampleRate) << c.payloadType;
        EXPECT_EQ(format.channels, c.channels) << c.payloadType;
        EXPECT_EQ(PlayedBytesPerSecond(format), c.bytesPerSecond) << c.payloadType;
        EXPECT_EQ(PlayedLength(format, c.payload), c.played) << c.payloadType;
    }
}

TEST(L24, ReversesEachSampleAndLeavesAPiece) {
    const std::uint8_t network[] = {0x12, 0x34, 0x56, 0x80, 0x00, 0x01, 0xFF, 0xFE};
    std::uint8_t out[8] = {0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
    L24ToLittleEndian(network, 8, out);
    const std::uint8_t expected[] = {0x56, 0x34, 0x12, 0x01, 0x00, 0x80, 0xAA, 0xBB};
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8),
              std::vector<std::uint8_t>(expected, expected + 8));
    std::uint8_t samples[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    L24ToLittleEndian(samples, 6, samples);
    const std::uint8_t inPlace[] = {0x03, 0x02, 0x01, 0x06, 0x05, 0x04};
    EXPECT_EQ(std::vector<std::uint8_t>(samples, samples + 6),
              std::vector<std::uint8_t>(inPlace, inPlace + 6));
}

TEST(L24, PlaysWholeFramesOfThreeBytes) {
    const PcmFormat stereo = {PcmEncoding::L24, 48000, 2};
    EXPECT_EQ(PlayedSampleBytes(stereo), 3);
    EXPECT_EQ(PlayedBytesPerSecond(stereo), 288000);
    // 1 ms at 48 kHz: 48 frames of 6 bytes; a piece of a frame after them is left out.
    EXPECT_EQ(PlayedLength(stereo, 288), 288);
    EXPECT_EQ(PlayedLength(stereo, 293), 288);
    const std::uint8_t payload[] = {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
    std::uint8_t out[7] = {};
    ASSERT_EQ(ToPlayedPcm(stereo, payload, 7, out), 6);
    const std::uint8_t expected[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6),
              std::vector<std::uint8_t>(expected, expected + 6));
}

TEST(PcmFormatText, ReadsNamedFormats) {
    const struct {
        const char* text;
        bool valid;
        PcmEncoding encoding;
        int sampleRate, channels;
        const char* written; // FormatPcmFormat's text
        const char* spoken;  // DescribePcmFormat's text
    } cases[] = {
        // clang-format off
        {"L24/48000/2", true, PcmEncoding::L24, 48000, 2, "L24/48000/2", "L24 48 kHz 2 ch"},
        {"L16/44100/2", true, PcmEncoding::L16, 44100, 2, "L16/44100/2", "L16 44.1 kHz 2 ch"},
        {"l16/44100", true, PcmEncoding::L16, 44100, 1, "L16/44100/1", "L16 44.1 kHz 1 ch"},
        {"PCMU/8000/1", true, PcmEncoding::MuLaw, 8000, 1, "PCMU/8000/1", "PCMU 8 kHz 1 ch"},
        {"pcma/8000", true, PcmEncoding::ALaw, 8000, 1, "PCMA/8000/1", "PCMA 8 kHz 1 ch"},
        {"L24/96000/8", true, PcmEncoding::L24, 96000, 8, "L24/96000/8", "L24 96 kHz 8 ch"},
        {"L16/22050/64", true, PcmEncoding::L16, 22050, 64, "L16/22050/64", "L16 22.05 kHz 64 ch"},
        {"L24/384000/1", true, PcmEncoding::L24, 384000, 1, "L24/384000/1", "L24 384 kHz 1 ch"},
        {"L24/1000/1", true, PcmEncoding::L24, 1000, 1, "L24/1000/1", "L24 1 kHz 1 ch"},
        {"L16/11025/2", true, PcmEncoding::L16, 11025, 2, "L16/11025/2", "L16 11.025 kHz 2 ch"},
        {"L24", false},             // no rate
        {"L24/", false},
        {"L24/48000/", false},      // a slash with no channels
        {"L24/48000/0", false},
        {"L24/48000/65", false},    // above MaxPcmChannels
        {"L24/999/2", false},       // below MinPcmRate
        {"L24/384001/2", false},
        {"L24/048000/2", false},    // a leading zero
        {"L24/+48000/2", false},
        {"L24/48000/2/1", false},   // a part too many
        {"L20/48000/2", false},     // no such encoding
        {"MPA/90000", false},       // compressed
        {"L24 /48000/2", false},
        {"/48000/2", false},
        {"", false},
        // clang-format on
    };
    for (const auto& c : cases) {
        PcmFormat format = {PcmEncoding::ALaw, -1, -1};
        ASSERT_EQ(ParsePcmFormat(c.text, std::strlen(c.text), &format), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_EQ(format.sampleRate, -1) << c.text;
            continue;
        }
        EXPECT_EQ(format.encoding, c.encoding) << c.text;
        EXPECT_EQ(format.sampleRate, c.sampleRate) << c.text;
        EXPECT_EQ(format.channels, c.channels) << c.text;
        char written[PcmFormatTextSize];
        FormatPcmFormat(format, written);
        EXPECT_STREQ(written, c.written) << c.text;
        char spoken[32];
        DescribePcmFormat(format, spoken, sizeof spoken);
        EXPECT_STREQ(spoken, c.spoken) << c.text;
    }
}
