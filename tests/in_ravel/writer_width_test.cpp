// The output writer's sample widths: a 16-bit stream written as it came; a 24-bit one written as
// it came to an output opened at 24 bits, and dithered to 16 (each sample within one step of
// its rounded value) for an output that refused 24; the visualisation feeds and the DSP handed
// 16-bit samples whatever the stream, and what a DSP made of a 24-bit block written at 24 bits
// again.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "OutputWriter.h"

namespace {

constexpr int sampleRate = 48000;

// What the host was handed: the bytes written, the first visualisation block and its width,
// and the width the DSP was told.
struct WidthRecord {
    std::vector<uint8_t> written;
    std::vector<int> writes;
    std::vector<uint8_t> vis;
    int visBits = 0;
    int visFeeds = 0;
    int dspBits = 0;
    int dspBlocks = 0;
    int channels = 2;
    bool dspActive = false;
} record;

int CanWrite() {
    return 1 << 20;
}
int Write(char* data, int length) {
    record.writes.push_back(length);
    record.written.insert(record.written.end(), data, data + length);
    return 0;
}
int GetOutputTime() {
    return 0;
}
int GetWrittenTime() {
    return 0;
}
void AddPcm(void* data, int channels, int bits, int) {
    if (record.visFeeds++ == 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        record.vis.assign(bytes, bytes + visBlockFrames * channels * bits / 8);
        record.visBits = bits;
    }
}
int DspActive() {
    return record.dspActive;
}
// Leaves the samples as they are.
int DspSamples(short*, int frames, int bits, int, int) {
    record.dspBits = bits;
    ++record.dspBlocks;
    return frames;
}

int16_t Read16(const std::vector<uint8_t>& bytes, size_t sample) {
    return static_cast<int16_t>(bytes[2 * sample] | bytes[2 * sample + 1] << 8);
}
int32_t Read24(const std::vector<uint8_t>& bytes, size_t sample) {
    const uint32_t raw = bytes[3 * sample] | bytes[3 * sample + 1] << 8 |
                         static_cast<uint32_t>(bytes[3 * sample + 2]) << 16;
    return static_cast<int32_t>(raw ^ 0x800000u) - 0x800000;
}

// A loud sine whose low bytes take every value: n samples of bits width, little-endian.
std::vector<uint8_t> Sine(int samples, int bits) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < samples; ++i) {
        const double full = bits == 24 ? 8388607.0 : 32767.0;
        const int32_t v = static_cast<int32_t>(std::lround(0.8 * full * std::sin(i * 0.0123)));
        for (int b = 0; b < bits / 8; ++b)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    }
    return bytes;
}

int Rounded16(int32_t sample24) {
    return static_cast<int>(std::floor(sample24 / 256.0 + 0.5));
}

struct WidthCase {
    const char* name;
    int streamBits;
    int channels;
    int outputBits;
    bool dsp;
};

class WriterWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WriterWidth, WritesAtTheOutputsWidthAndFeedsSixteenBits) {
    const WidthCase& c = GetParam();
    record = WidthRecord{};
    record.channels = c.channels;
    record.dspActive = c.dsp;
    Out_Module out = {};
    out.CanWrite = CanWrite;
    out.Write = Write;
    out.GetOutputTime = GetOutputTime;
    out.GetWrittenTime = GetWrittenTime;
    In_Module module = {};
    module.outMod = &out;
    module.SAAddPCMData = AddPcm;
    module.dsp_isactive = DspActive;
    module.dsp_dosamples = DspSamples;

    OutputWriter writer;
    ASSERT_TRUE(writer.Prepare(&module, SinkFormat{sampleRate, c.channels, c.streamBits}, nullptr));
    ASSERT_TRUE(writer.SetOutputBits(c.outputBits));
    writer.Restart();
    const int blocks = 3;
    const int samples = blocks * PcmBlocks::blockFrames * c.channels;
    std::vector<uint8_t> stream = Sine(samples, c.streamBits);
    // In pieces that split frames, as a network source's samples may.
    for (size_t at = 0; at < stream.size(); at += 1000) {
        const size_t n = stream.size() - at < 1000 ? stream.size() - at : 1000;
        writer.OnSample(stream.data() + at, static_cast<int>(n));
    }

    ASSERT_EQ(record.writes.size(), static_cast<size_t>(blocks));
    for (int length : record.writes)
        EXPECT_EQ(length, PcmBlocks::blockFrames * c.channels * c.outputBits / 8);
    EXPECT_EQ(record.visFeeds, blocks);
    EXPECT_EQ(record.visBits, 16);
    EXPECT_EQ(record.dspBlocks, c.dsp ? blocks : 0);
    if (c.dsp)
        EXPECT_EQ(record.dspBits, 16);

    const size_t visSamples = static_cast<size_t>(visBlockFrames * c.channels);
    for (size_t i = 0; i < visSamples; ++i) {
        const int32_t sent = c.streamBits == 24 ? Read24(stream, i) : Read16(stream, i) * 256;
        ASSERT_LE(std::abs(Read16(record.vis, i) - Rounded16(sent)), 1)
            << "visualised sample " << i;
    }
    for (size_t i = 0; i < static_cast<size_t>(samples); ++i) {
        const int32_t sent = c.streamBits == 24 ? Read24(stream, i) : Read16(stream, i);
        if (c.outputBits == c.streamBits && !c.dsp) {
            // As it came.
            ASSERT_EQ(c.outputBits == 24 ? Read24(record.written, i) : Read16(record.written, i),
                      sent)
                << i;
        } else if (c.outputBits == 16) {
            ASSERT_LE(std::abs(Read16(record.written, i) - Rounded16(sent)), 1) << i;
        } else {
            // Through the 16-bit DSP to 24 bits: a 16-bit sample with its low byte 0.
            const int32_t got = Read24(record.written, i);
            ASSERT_EQ(got % 256, 0) << i;
            ASSERT_LE(std::abs(got / 256 - Rounded16(sent)), 1) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, WriterWidth,
                         ::testing::Values(WidthCase{"Stereo16", 16, 2, 16, false},
                                           WidthCase{"Stereo24At24", 24, 2, 24, false},
                                           WidthCase{"Mono24At24", 24, 1, 24, false},
                                           WidthCase{"Stereo24At16", 24, 2, 16, false},
                                           WidthCase{"Mono24At16", 24, 1, 16, false},
                                           WidthCase{"Stereo24At24ThroughDsp", 24, 2, 24, true},
                                           WidthCase{"Stereo24At16ThroughDsp", 24, 2, 16, true}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) {
                             return std::string(info.param.name);
                         });

// Only 16 and 24 bits, of one or two channels, are written; the output's width is the stream's
// or 16.
TEST(WriterWidth, RefusesWidthsItCannotWrite) {
    Out_Module out = {};
    In_Module module = {};
    module.outMod = &out;
    OutputWriter writer;
    for (SinkFormat refused :
         {SinkFormat{48000, 2, 8}, SinkFormat{48000, 2, 32}, SinkFormat{48000, 3, 16},
          SinkFormat{48000, 0, 24}, SinkFormat{0, 2, 24}})
        EXPECT_FALSE(writer.Prepare(&module, refused, nullptr))
            << refused.sampleRate << "/" << refused.channels << "/" << refused.bitsPerSample;
    ASSERT_TRUE(writer.Prepare(&module, SinkFormat{48000, 2, 24}, nullptr));
    EXPECT_TRUE(writer.SetOutputBits(16));
    EXPECT_TRUE(writer.SetOutputBits(24));
    EXPECT_FALSE(writer.SetOutputBits(8));
    EXPECT_FALSE(writer.SetOutputBits(32));
    ASSERT_TRUE(writer.Prepare(&module, SinkFormat{48000, 2, 16}, nullptr));
    EXPECT_FALSE(writer.SetOutputBits(24)) << "a 16-bit stream is not widened";
}

} // namespace
