// The media type of the static PCM payload types: 16-bit PCM at the type's rate and channels.
#include "PcmStreamType.h"

#include <gtest/gtest.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstring>

TEST(PcmStreamType, StaticTypesPlayAs16BitPcm) {
    const struct {
        int payloadType;
        WORD channels;
        DWORD sampleRate, bytesPerSecond;
    } cases[] = {
        {10, 2, 44100, 176400},
        {11, 1, 44100, 88200},
        {0, 1, 8000, 16000},
        {8, 1, 8000, 16000},
    };
    for (const auto& c : cases) {
        PcmFormat format;
        ASSERT_TRUE(StaticPcmFormat(c.payloadType, &format)) << c.payloadType;
        CMediaType type;
        ASSERT_EQ(BuildPcmMediaType(format, &type), S_OK) << c.payloadType;
        EXPECT_EQ(*type.Type(), MEDIATYPE_Audio) << c.payloadType;
        EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_PCM) << c.payloadType;
        EXPECT_EQ(*type.FormatType(), FORMAT_WaveFormatEx) << c.payloadType;
        EXPECT_TRUE(type.IsFixedSize()) << c.payloadType;
        EXPECT_EQ(type.GetSampleSize(), c.channels * 2u) << c.payloadType;
        ASSERT_EQ(type.FormatLength(), sizeof(WAVEFORMATEX)) << c.payloadType;
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, type.Format(), sizeof wfx);
        EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_PCM) << c.payloadType;
        EXPECT_EQ(wfx.nChannels, c.channels) << c.payloadType;
        EXPECT_EQ(wfx.nSamplesPerSec, c.sampleRate) << c.payloadType;
        EXPECT_EQ(wfx.wBitsPerSample, 16) << c.payloadType;
        EXPECT_EQ(wfx.nBlockAlign, c.channels * 2) << c.payloadType;
        EXPECT_EQ(wfx.nAvgBytesPerSec, c.bytesPerSecond) << c.payloadType;
        EXPECT_EQ(wfx.cbSize, 0) << c.payloadType;
    }
}
