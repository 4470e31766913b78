// AudioSpecificConfig as decoders are opened with it: the core's object type, rate and
// channels, SBR and PS signalled ahead of the core or behind it, the escape and the written-out
// rate, a program config naming the channels; configs that are not general audio, reserved or
// cut short are refused; and the configs made for ADTS fields read back as those fields.
#include "AacAudioConfig.h"
#include "support/AacFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Expected {
    int objectType;
    std::uint32_t coreRate;
    int coreChannels;
    std::uint32_t outputRate;
    int outputChannels;
    bool sbr, ps;
    const char* codec;
    int bits;
};

void ExpectConfig(const Bytes& bytes, const Expected& e) {
    AacAudioConfig c;
    ASSERT_TRUE(ReadAacAudioConfig(bytes.data(), static_cast<int>(bytes.size()), &c));
    EXPECT_EQ(c.objectType, e.objectType);
    EXPECT_EQ(c.coreRate, e.coreRate);
    EXPECT_EQ(c.coreChannels, e.coreChannels);
    EXPECT_EQ(c.outputRate, e.outputRate);
    EXPECT_EQ(c.outputChannels, e.outputChannels);
    EXPECT_EQ(c.sbr, e.sbr);
    EXPECT_EQ(c.ps, e.ps);
    EXPECT_STREQ(AacCodecName(c), e.codec);
    EXPECT_EQ(c.bits, e.bits);
}

TEST(AacAudioConfig, CoresAndTheirExtensions) {
    const struct {
        const char* name;
        Bytes bytes;
        Expected expected;
    } cases[] = {
        {"LcStereo44", {0x12, 0x10}, {2, 44100, 2, 44100, 2, false, false, "AAC-LC", 16}},
        {"LcStereo48", {0x11, 0x90}, {2, 48000, 2, 48000, 2, false, false, "AAC-LC", 16}},
        {"MainMono", {0x0A, 0x08}, {1, 44100, 1, 44100, 1, false, false, "AAC Main", 16}},
        {"Ltp51", {0x21, 0xB0}, {4, 48000, 6, 48000, 6, false, false, "AAC LTP", 16}},
        // SBR and PS ahead of the core (object types 5 and 29), with the output's rate index.
        {"ExplicitHe",
         {0x2B, 0x11, 0x88, 0x00},
         {2, 24000, 2, 48000, 2, true, false, "HE-AAC", 25}},
        {"ExplicitHeV2",
         {0xEB, 0x09, 0x88, 0x00},
         {2, 24000, 1, 48000, 2, true, true, "HE-AAC v2", 25}},
        // Behind the core: the 0x2B7 sync extension, and PS's 0x548 inside it.
        {"SyncExtensionHe",
         {0x13, 0x90, 0x56, 0xE5, 0xA0},
         {2, 22050, 2, 44100, 2, true, false, "HE-AAC", 37}},
        {"SyncExtensionHeV2",
         {0x13, 0x08, 0x56, 0xE5, 0x9D, 0x48, 0x80},
         {2, 24000, 1, 48000, 2, true, true, "HE-AAC v2", 49}},
        // The extension saying "no SBR" is read, and changes nothing.
        {"SyncExtensionWithoutSbr",
         {0x12, 0x10, 0x56, 0xE5, 0x00},
         {2, 44100, 2, 44100, 2, false, false, "AAC-LC", 33}},
        // Bytes behind the config that are no sync extension stay unread.
        {"TrailingBytes",
         {0x12, 0x10, 0x00, 0x00},
         {2, 44100, 2, 44100, 2, false, false, "AAC-LC", 16}},
        // The short frame length, as DAB+ uses it.
        {"Lc960", {0x12, 0x14}, {2, 44100, 2, 44100, 2, false, false, "AAC-LC", 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectConfig(c.bytes, c.expected);
    }
    AacAudioConfig c;
    const Bytes shortFrame = {0x12, 0x14};
    ASSERT_TRUE(ReadAacAudioConfig(shortFrame.data(), 2, &c));
    EXPECT_EQ(c.samplesPerFrame, 960);
}

TEST(AacAudioConfig, EscapedTypesWrittenRatesAndProgramConfigs) {
    // A rate written out in 24 bits behind index 15.
    ExpectConfig(Packed({{5, 2}, {4, 15}, {24, 44100}, {4, 2}, {3, 0}}),
                 {2, 44100, 2, 44100, 2, false, false, "AAC-LC", 40});
    // ER AAC-LC: the resilience flags and the error protection's configuration 0.
    ExpectConfig(Packed({{5, 17}, {4, 3}, {4, 2}, {2, 0}, {1, 1}, {3, 7}, {1, 0}, {2, 0}}),
                 {17, 48000, 2, 48000, 2, false, false, "ER AAC-LC", 22});
    // Channel configuration 0: a program config of a front pair, a front centre, a back pair
    // and a low-frequency channel (5.1), a data element, two comment bytes.
    TestBits pce;
    pce.Put(5, 2).Put(4, 4).Put(4, 0).Put(3, 0);
    pce.Put(4, 0).Put(2, 1).Put(4, 4);                               // tag, object type, rate index
    pce.Put(4, 2).Put(4, 0).Put(4, 1).Put(2, 1).Put(3, 1).Put(4, 0); // counts
    pce.Put(1, 0).Put(1, 0).Put(1, 0);                               // no mixdowns
    pce.Put(1, 0).Put(4, 0).Put(1, 1).Put(4, 1);                     // front: centre, pair
    pce.Put(1, 1).Put(4, 2);                                         // back pair
    pce.Put(4, 0);                                                   // low-frequency
    pce.Put(4, 0);                                                   // data element
    while (pce.Count() % 8 != 0)
        pce.Put(1, 0);
    pce.Put(8, 2).Put(8, 'h').Put(8, 'i');
    const int pceBits = pce.Count();
    ExpectConfig(pce.Bytes(), {2, 44100, 6, 44100, 6, false, false, "AAC-LC", pceBits});
}

TEST(AacAudioConfig, RefusedWhenNotGeneralAudioReservedOrShort) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"Empty", {}},
        {"OneByte", {0x12}},
        {"ReservedRateIndex", Packed({{5, 2}, {4, 13}, {4, 2}, {3, 0}})},
        {"WrittenRateZero", Packed({{5, 2}, {4, 15}, {24, 0}, {4, 2}, {3, 0}})},
        {"ReservedChannels", Packed({{5, 2}, {4, 4}, {4, 8}, {3, 0}})},
        {"ObjectTypeZero", Packed({{5, 0}, {4, 4}, {4, 2}, {3, 0}})},
        // Escaped types past 31: USAC (42) and ER AAC-ELD (39) are not general audio.
        {"Usac", Packed({{5, 31}, {6, 10}, {4, 4}, {4, 2}, {8, 0}})},
        {"Eld", Packed({{5, 31}, {6, 7}, {4, 4}, {4, 2}, {8, 0}})},
        // SBR ahead of a core that is not general audio.
        {"SbrOverEld", Packed({{5, 5}, {4, 6}, {4, 2}, {4, 3}, {5, 31}, {6, 7}, {8, 0}})},
        // ER AAC-LC with its error protection configured apart.
        {"EpConfig2", Packed({{5, 17}, {4, 3}, {4, 2}, {2, 0}, {1, 1}, {3, 7}, {1, 0}, {2, 2}})},
        // A program config that ends before its comment.
        {"ShortProgramConfig", Packed({{5, 2}, {4, 4}, {4, 0}, {3, 0}, {4, 0}, {2, 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AacAudioConfig config;
        config.objectType = -7;
        EXPECT_FALSE(ReadAacAudioConfig(c.bytes.data(), static_cast<int>(c.bytes.size()), &config));
        EXPECT_EQ(config.objectType, -7);
    }
    // Explicit SBR cut inside the core's object type.
    const Bytes he = {0x2B, 0x11, 0x88, 0x00};
    AacAudioConfig config;
    EXPECT_FALSE(ReadAacAudioConfig(he.data(), 2, &config));
    // A sync extension cut short reads as the core alone: a decoder without SBR plays it so.
    const Bytes compatible = {0x13, 0x90, 0x56, 0xE5, 0xA0};
    for (int n = 2; n < 5; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(ReadAacAudioConfig(compatible.data(), n, &config));
        EXPECT_FALSE(config.sbr);
        EXPECT_EQ(config.outputRate, 22050u);
        EXPECT_EQ(config.bits, 16);
    }
}

TEST(AacAudioConfig, MaxBitsBoundTheSyncExtension) {
    // Inside a larger structure the config's bits are bounded: the extension behind them is
    // not the config's.
    const Bytes bytes = {0x13, 0x90, 0x56, 0xE5, 0xA0};
    BitReader reader(bytes.data(), 5);
    AacAudioConfig c;
    ASSERT_TRUE(ReadAacAudioConfig(reader, 20, &c));
    EXPECT_FALSE(c.sbr);
    EXPECT_EQ(reader.Position(), 16);
}

TEST(AacAudioConfig, MadeConfigsReadBackAsTheirFields) {
    std::uint8_t made[MaxMadeAacConfig];
    ASSERT_EQ(MakeAacAudioConfig(2, 4, 2, AacExtension::None, made), 2);
    EXPECT_EQ(Bytes(made, made + 2), (Bytes{0x12, 0x10}));
    ASSERT_EQ(MakeAacAudioConfig(2, 7, 2, AacExtension::Sbr, made), 5);
    EXPECT_EQ(Bytes(made, made + 5), (Bytes{0x13, 0x90, 0x56, 0xE5, 0xA0}));
    ASSERT_EQ(MakeAacAudioConfig(2, 6, 1, AacExtension::SbrPs, made), 7);
    EXPECT_EQ(Bytes(made, made + 7), (Bytes{0x13, 0x08, 0x56, 0xE5, 0x9D, 0x48, 0x80}));
    for (int type = 1; type <= 4; ++type)
        for (int rate = 0; rate <= 12; ++rate)
            for (int channels = 1; channels <= 7; ++channels)
                for (AacExtension extension :
                     {AacExtension::None, AacExtension::Sbr, AacExtension::SbrPs}) {
                    SCOPED_TRACE(testing::Message() << type << " " << rate << " " << channels << " "
                                                    << static_cast<int>(extension));
                    const int n = MakeAacAudioConfig(type, rate, channels, extension, made);
                    if (extension != AacExtension::None && rate < 3) {
                        EXPECT_EQ(n, 0);
                        continue;
                    }
                    AacAudioConfig c;
                    ASSERT_TRUE(ReadAacAudioConfig(made, n, &c));
                    EXPECT_EQ(c.objectType, type);
                    EXPECT_EQ(c.rateIndex, rate);
                    EXPECT_EQ(c.channelConfiguration, channels);
                    EXPECT_EQ(c.sbr, extension != AacExtension::None);
                    EXPECT_EQ(c.ps, extension == AacExtension::SbrPs);
                    const std::uint32_t doubled = c.sbr ? AacSampleRate(rate - 3) : c.coreRate;
                    EXPECT_EQ(c.outputRate, doubled);
                }
    EXPECT_EQ(MakeAacAudioConfig(5, 4, 2, AacExtension::None, made), 0);
    EXPECT_EQ(MakeAacAudioConfig(2, 13, 2, AacExtension::None, made), 0);
    EXPECT_EQ(MakeAacAudioConfig(2, 4, 0, AacExtension::None, made), 0);
}

} // namespace
