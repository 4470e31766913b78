// The media types of an AAC stream, in the order the pin offers them: ADTS as its own subtype and
// as HE-AAC of payload type 1, raw access units as RAW_AAC1 (the decoded rate and channels) and
// as HE-AAC of payload type 0 (the core's), each block with the stream's AudioSpecificConfig.
#include "AacStreamType.h"

#include <AacMediaTypes.h>

#include <gtest/gtest.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

AacStream StreamOf(AacCarriage carriage, const Bytes& config) {
    AacStream stream;
    stream.carriage = carriage;
    std::memcpy(stream.configBytes, config.data(), config.size());
    stream.configLength = static_cast<int>(config.size());
    EXPECT_TRUE(ReadAacAudioConfig(config.data(), stream.configLength, &stream.config));
    return stream;
}

struct Expected {
    const GUID* subtype;
    WORD tag;
    DWORD rate;
    WORD channels;
    int payloadType; // -1: no HEAACWAVEINFO
    bool config;     // the config follows
};

// LC at 44.1 kHz, stereo; HE-AAC v2 of a 24 kHz mono core, signalled ahead of it (object type
// 29, 48 kHz stereo out).
const Bytes Lc = {0x12, 0x10};
const Bytes HeV2 = {0xEB, 0x09, 0x88, 0x00};

TEST(AacStreamType, EachCarriageInItsTypesWithItsConfig) {
    const struct {
        const char* name;
        AacStream stream;
        std::vector<Expected> types;
    } cases[] = {
        {"Adts",
         StreamOf(AacCarriage::Adts, Lc),
         {{&MEDIASUBTYPE_MPEG_ADTS_AAC, WAVE_FORMAT_MPEG_ADTS_AAC, 44100, 2, -1, false},
          {&MEDIASUBTYPE_MPEG_HEAAC, WAVE_FORMAT_MPEG_HEAAC, 44100, 2, 1, true}}},
        {"RawLc",
         StreamOf(AacCarriage::Raw, Lc),
         {{&MEDIASUBTYPE_RAW_AAC1, WAVE_FORMAT_RAW_AAC1, 44100, 2, -1, true},
          {&MEDIASUBTYPE_MPEG_HEAAC, WAVE_FORMAT_MPEG_HEAAC, 44100, 2, 0, true}}},
        {"RawHeAacV2",
         StreamOf(AacCarriage::Raw, HeV2),
         {{&MEDIASUBTYPE_RAW_AAC1, WAVE_FORMAT_RAW_AAC1, 48000, 2, -1, true},
          {&MEDIASUBTYPE_MPEG_HEAAC, WAVE_FORMAT_MPEG_HEAAC, 24000, 1, 0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AacStream& s = c.stream;
        int position = 0;
        for (const Expected& e : c.types) {
            SCOPED_TRACE(position);
            CMediaType type;
            ASSERT_EQ(BuildAacMediaType(s, 16000, position++, &type), S_OK);
            EXPECT_EQ(*type.Type(), MEDIATYPE_Audio);
            EXPECT_EQ(*type.Subtype(), *e.subtype);
            EXPECT_EQ(*type.FormatType(), FORMAT_WaveFormatEx);
            EXPECT_TRUE(IsAacStreamType(s, MEDIATYPE_Audio, *e.subtype));
            const int head = e.payloadType >= 0 ? sizeof(HEAACWAVEINFO) : sizeof(WAVEFORMATEX);
            const Bytes config(s.configBytes, s.configBytes + (e.config ? s.configLength : 0));
            ASSERT_EQ(type.FormatLength(), head + config.size());
            WAVEFORMATEX wfx;
            std::memcpy(&wfx, type.Format(), sizeof wfx);
            EXPECT_EQ(wfx.wFormatTag, e.tag);
            EXPECT_EQ(wfx.nSamplesPerSec, e.rate);
            EXPECT_EQ(wfx.nChannels, e.channels);
            EXPECT_EQ(wfx.nAvgBytesPerSec, 16000u);
            EXPECT_EQ(wfx.cbSize, type.FormatLength() - sizeof wfx);
            EXPECT_EQ(Bytes(type.Format() + head, type.Format() + type.FormatLength()), config);
            if (e.payloadType < 0)
                continue;
            HEAACWAVEINFO info;
            std::memcpy(&info, type.Format(), sizeof info);
            EXPECT_EQ(info.wPayloadType, e.payloadType);
            EXPECT_EQ(info.wAudioProfileLevelIndication, HeAacProfileNotSpecified);
            EXPECT_EQ(info.wStructType, 0);
        }
        CMediaType past;
        EXPECT_EQ(BuildAacMediaType(s, 16000, position, &past), VFW_S_NO_MORE_ITEMS);
        EXPECT_FALSE(IsAacStreamType(s, MEDIATYPE_Audio, MEDIASUBTYPE_PCM));
        EXPECT_FALSE(IsAacStreamType(s, MEDIATYPE_Video, *c.types[0].subtype));
    }
    // Neither carriage takes the other's own subtype.
    EXPECT_FALSE(
        IsAacStreamType(StreamOf(AacCarriage::Adts, Lc), MEDIATYPE_Audio, MEDIASUBTYPE_RAW_AAC1));
    EXPECT_FALSE(IsAacStreamType(StreamOf(AacCarriage::Raw, Lc), MEDIATYPE_Audio,
                                 MEDIASUBTYPE_MPEG_ADTS_AAC));
}

} // namespace
