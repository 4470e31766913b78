// An AAC stream through the real filter, from a real socket: ffmpeg's ADTS over plain UDP, in a
// transport stream and in RTP, is detected, offered in the AAC types with its config, and
// queued one whole ADTS frame to a packet from the first frame the next one confirmed.
#include "Datagrams.h"
#include "Joins.h"

#include <AacMediaTypes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace netspout_test;

Bytes TuneAac() {
    return test::ReadFileBytes(test::FixturePath("ts/tune.aac"));
}

struct CarriageCase {
    const char* name;
    std::vector<Bytes> (*datagrams)();
};

const CarriageCase CarriageCases[] = {
    {"AdtsOverUdp", [] { return Cut(TuneAac(), 1024); }},
    {"AdtsInTransportStream",
     [] { return Cut(test::ReadFileBytes(test::FixturePath("ts/aac.ts")), 1316); }},
    {"AdtsInTransportStreamInRtp",
     [] { return TsInRtp(test::ReadFileBytes(test::FixturePath("ts/aac.ts")), 0x51, 9); }},
};

class AacReception : public ::testing::TestWithParam<CarriageCase> {};

TEST_P(AacReception, OfferedAsAacAndQueuedInWholeFrames) {
    const Bytes file = TuneAac();
    const std::set<size_t> starts = AdtsFrameStarts(file);
    ASSERT_GT(starts.size(), 150u);
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    for (const Bytes& d : GetParam().datagrams()) {
        ASSERT_TRUE(sender.Send("127.0.0.1", port, d));
        Sleep(1);
    }
    ASSERT_TRUE(WaitDetected(filter.Get()));

    // The offer: ADTS's own subtype first, then HE-AAC of payload type 1 with the config.
    CMediaType first;
    ASSERT_EQ(filter->Pin()->GetMediaType(&first), S_OK);
    EXPECT_EQ(*first.Subtype(), MEDIASUBTYPE_MPEG_ADTS_AAC);
    ASSERT_EQ(first.FormatLength(), sizeof(WAVEFORMATEX));
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, first.Format(), sizeof wfx);
    EXPECT_EQ(wfx.nSamplesPerSec, 44100u);
    EXPECT_EQ(wfx.nChannels, 2);
    CMediaType second;
    ASSERT_EQ(filter->Pin()->GetMediaType(1, &second), S_OK);
    EXPECT_EQ(*second.Subtype(), MEDIASUBTYPE_MPEG_HEAAC);
    ASSERT_EQ(second.FormatLength(), sizeof(HEAACWAVEINFO) + 2);
    HEAACWAVEINFO info;
    std::memcpy(&info, second.Format(), sizeof info);
    EXPECT_EQ(info.wPayloadType, HeAacPayloadAdts);
    EXPECT_EQ(Bytes(second.Format() + sizeof info, second.Format() + second.FormatLength()),
              (Bytes{0x12, 0x10}));
    EXPECT_EQ(filter->Pin()->QueryAccept(&second), S_OK);
    CMediaType past;
    ASSERT_EQ(filter->Pin()->GetMediaType(2, &past), VFW_S_NO_MORE_ITEMS);
    // The status names the codec, with the rate and channels it decodes to.
    ReceptionStatus status = {};
    ASSERT_EQ(filter->GetReceptionStatus(&status), S_OK);
    EXPECT_STREQ(status.codec, "AAC-LC");
    EXPECT_EQ(status.codecRate, 44100);
    EXPECT_EQ(status.codecChannels, 2);

    // The packets: the file's frames in order, one to a packet, from the first one detected
    // to the one before the last (the last waits for a header to confirm it).
    std::vector<Bytes> packets;
    for (DWORD last = GetTickCount(); GetTickCount() - last < 500; Sleep(10))
        for (Bytes& packet : filter->DrainQueue()) {
            packets.push_back(std::move(packet));
            last = GetTickCount();
        }
    ASSERT_GT(packets.size(), starts.size() * 9 / 10);
    // The queue's rate is the frames' own: their bytes over their 1024 samples each, not the
    // nominal 16000 bytes a second it started from.
    std::size_t bytes = 0;
    for (const Bytes& packet : packets)
        bytes += packet.size();
    const double measured = bytes * 44100.0 / (packets.size() * 1024.0);
    const PlayoutStatus queue = filter->QueueStatus();
    EXPECT_NEAR(queue.bytesPerSec, measured, measured / 100);
    EXPECT_NEAR(queue.shownBytesPerSec, measured, measured / 100);
    size_t at = *starts.rbegin();
    for (auto packet = packets.rbegin(); packet != packets.rend(); ++packet)
        at -= packet->size();
    ASSERT_EQ(starts.count(at), 1u) << at;
    for (const Bytes& packet : packets) {
        ASSERT_EQ(starts.count(at), 1u) << at;
        ASSERT_EQ(packet.size(), static_cast<size_t>(AdtsFrameLength(&file[at]))) << at;
        EXPECT_TRUE(std::equal(packet.begin(), packet.end(), file.begin() + at)) << at;
        at += packet.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Receiver, AacReception, ::testing::ValuesIn(CarriageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// LATM in a transport stream, as ffmpeg sends it: offered as raw AAC with its config (RAW_AAC1,
// then HE-AAC of payload type 0) and queued one access unit to a packet.
TEST(AacReception, LatmInATransportStreamOfferedAsRawAac) {
    const int port = NextPort();
    ComPtr<FilterProbe> filter = FilterProbe::Create();
    ASSERT_EQ(filter->SetServer("127.0.0.1", port), S_OK);
    test::UdpSender sender;
    for (const Bytes& d : Cut(test::ReadFileBytes(test::FixturePath("ts/latm.ts")), 1316)) {
        ASSERT_TRUE(sender.Send("127.0.0.1", port, d));
        Sleep(1);
    }
    ASSERT_TRUE(WaitDetected(filter.Get()));
    const struct {
        const GUID* subtype;
        size_t head;
    } offered[] = {{&MEDIASUBTYPE_RAW_AAC1, sizeof(WAVEFORMATEX)},
                   {&MEDIASUBTYPE_MPEG_HEAAC, sizeof(HEAACWAVEINFO)}};
    for (int position = 0; position < 2; ++position) {
        CMediaType type;
        ASSERT_EQ(filter->Pin()->GetMediaType(position, &type), S_OK);
        EXPECT_EQ(*type.Subtype(), *offered[position].subtype);
        const size_t head = offered[position].head;
        ASSERT_EQ(type.FormatLength(), head + 2);
        EXPECT_EQ(Bytes(type.Format() + head, type.Format() + head + 2), (Bytes{0x12, 0x10}));
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, type.Format(), sizeof wfx);
        EXPECT_EQ(wfx.nSamplesPerSec, 44100u);
        EXPECT_EQ(wfx.nChannels, 2);
    }
    std::vector<Bytes> packets;
    for (DWORD last = GetTickCount(); GetTickCount() - last < 500; Sleep(10))
        for (Bytes& packet : filter->DrainQueue()) {
            packets.push_back(std::move(packet));
            last = GetTickCount();
        }
    // Four seconds of 1024-sample units at 44.1 kHz, less those before the first config.
    EXPECT_GT(packets.size(), 150u);
    for (const Bytes& packet : packets) {
        // A raw unit starts with a channel element, never with a sync.
        ASSERT_FALSE(packet.size() >= 2 && packet[0] == 0x56 && (packet[1] & 0xE0) == 0xE0);
        ASSERT_LT(packet.size(), 1024u);
    }
    ReceptionStatus status = {};
    ASSERT_EQ(filter->GetReceptionStatus(&status), S_OK);
    EXPECT_STREQ(status.codec, "AAC-LC");
}

} // namespace
