// The media types of PCM streams: 16-bit PCM at the static payload types' rate and channels,
// alone; a 24-bit stream first as a WAVEFORMATEXTENSIBLE of 24 bits, then as 16-bit PCM; and
// which connection types each stream plays as.
#include "PcmStreamType.h"
#include "PcmWave.h"

#include <gtest/gtest.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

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
        ASSERT_EQ(BuildPcmMediaType(format, 0, &type), S_OK) << c.payloadType;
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
        EXPECT_EQ(BuildPcmMediaType(format, 1, &type), VFW_S_NO_MORE_ITEMS) << c.payloadType;
    }
}

TEST(PcmStreamType, A24BitStreamIsOfferedExtensibleThenAt16Bits) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const PcmFormat format = {PcmEncoding::L24, 48000, channels};
        CMediaType first, second, none;
        ASSERT_EQ(BuildPcmMediaType(format, 0, &first), S_OK);
        ASSERT_EQ(BuildPcmMediaType(format, 1, &second), S_OK);
        EXPECT_EQ(BuildPcmMediaType(format, 2, &none), VFW_S_NO_MORE_ITEMS);
        EXPECT_EQ(BuildPcmMediaType(format, -1, &none), VFW_S_NO_MORE_ITEMS);

        EXPECT_EQ(*first.Subtype(), MEDIASUBTYPE_PCM);
        EXPECT_EQ(*first.FormatType(), FORMAT_WaveFormatEx);
        EXPECT_EQ(first.GetSampleSize(), 3u * channels);
        ASSERT_EQ(first.FormatLength(), sizeof(WAVEFORMATEXTENSIBLE));
        WAVEFORMATEXTENSIBLE ext;
        std::memcpy(&ext, first.Format(), sizeof ext);
        EXPECT_EQ(ext.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(ext.Format.cbSize, 22);
        EXPECT_EQ(ext.Format.nChannels, channels);
        EXPECT_EQ(ext.Format.nSamplesPerSec, 48000u);
        EXPECT_EQ(ext.Format.wBitsPerSample, 24);
        EXPECT_EQ(ext.Format.nBlockAlign, 3 * channels);
        EXPECT_EQ(ext.Format.nAvgBytesPerSec, 48000u * 3 * channels);
        EXPECT_EQ(ext.Samples.wValidBitsPerSample, 24);
        EXPECT_EQ(ext.dwChannelMask, channels == 2 ? DWORD(SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT)
                                                   : DWORD(SPEAKER_FRONT_CENTER));
        EXPECT_TRUE(IsEqualGUID(ext.SubFormat, pcmSubFormat));

        EXPECT_EQ(second.GetSampleSize(), 2u * channels);
        ASSERT_EQ(second.FormatLength(), sizeof(WAVEFORMATEX));
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, second.Format(), sizeof wfx);
        EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(wfx.wBitsPerSample, 16);
        EXPECT_EQ(wfx.nBlockAlign, 2 * channels);
        EXPECT_EQ(wfx.nAvgBytesPerSec, 48000u * 2 * channels);

        EXPECT_EQ(PcmTypeBits(format, first), 24);
        EXPECT_EQ(PcmTypeBits(format, second), 16);
    }
}

// A connection's type is one the stream plays as when it has the stream's rate and channels and
// its samples are the stream's own width or 16 bits, whether the wave format is plain or
// extensible.
TEST(PcmStreamType, ConnectionTypesTheStreamPlaysAs) {
    const PcmFormat l24 = {PcmEncoding::L24, 48000, 2};
    const PcmFormat l16 = {PcmEncoding::L16, 44100, 2};
    auto plain = [](int rate, int channels, int bits) {
        const WAVEFORMATEX wfx = PlainPcmWave(rate, channels, bits);
        CMediaType type(&MEDIATYPE_Audio);
        type.SetSubtype(&MEDIASUBTYPE_PCM);
        type.SetFormatType(&FORMAT_WaveFormatEx);
        type.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
        return type;
    };
    auto extensible = [](int rate, int channels, int bits) {
        const WAVEFORMATEXTENSIBLE ext = ExtensiblePcmWave(rate, channels, bits);
        CMediaType type(&MEDIATYPE_Audio);
        type.SetSubtype(&MEDIASUBTYPE_PCM);
        type.SetFormatType(&FORMAT_WaveFormatEx);
        type.SetFormat(reinterpret_cast<const BYTE*>(&ext), sizeof ext);
        return type;
    };
    EXPECT_EQ(PcmTypeBits(l24, plain(48000, 2, 24)), 24);
    EXPECT_EQ(PcmTypeBits(l24, extensible(48000, 2, 16)), 16);
    EXPECT_EQ(PcmTypeBits(l24, plain(44100, 2, 24)), 0) << "another rate";
    EXPECT_EQ(PcmTypeBits(l24, extensible(48000, 1, 24)), 0) << "another channel count";
    EXPECT_EQ(PcmTypeBits(l24, plain(48000, 2, 32)), 0) << "another width";
    EXPECT_EQ(PcmTypeBits(l16, plain(44100, 2, 16)), 16);
    EXPECT_EQ(PcmTypeBits(l16, extensible(44100, 2, 24)), 0) << "a 16-bit stream is not widened";
    CMediaType mp3 = plain(48000, 2, 24);
    mp3.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    EXPECT_EQ(PcmTypeBits(l24, mp3), 0) << "not PCM";
}
