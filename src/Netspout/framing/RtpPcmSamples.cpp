#include "RtpPcmSamples.h"

#include "Datagram.h"
#include "PcmFormatText.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// G.711's codes become two bytes each.
constexpr int MaxPacketBytes = 2 * MaxDatagramSize;

} // namespace

RtpPcmSamples::RtpPcmSamples() : samples(new (std::nothrow) std::uint8_t[MaxPacketBytes]) {}

bool RtpPcmSamples::Begin(const PcmFormat& format, const PcmChannelChoice& choice, char* why,
                          int size) {
    PcmChannelPick picked;
    if (!PickPcmChannels(format.channels, choice, &picked)) {
        char text[32];
        DescribePcmFormat(format, text, sizeof text);
        const int missing = choice.first > format.channels ? choice.first : choice.second;
        std::snprintf(why, static_cast<std::size_t>(size), "the stream (%s) has no channel %d",
                      text, missing);
        return false;
    }
    PcmFormat plays = format;
    plays.channels = picked.count;
    const int room = MaxGapSeconds * plays.sampleRate * plays.channels * PlayedSampleBytes(plays);
    // The silence of a second, beside the largest packet; without the room, losses are left
    // out rather than filled.
    std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[room + MaxPacketBytes]);
    if (bigger) {
        samples = std::move(bigger);
        silenceRoom = room;
    } else {
        silenceRoom = 0;
    }
    stream = format;
    played = plays;
    pick = picked;
    everyChannel = PicksEveryChannel(picked, format.channels);
    silentFrames = 0;
    Restart();
    return true;
}

void RtpPcmSamples::Describe(char* text, int size) const {
    if (size <= 0)
        return;
    DescribePcmFormat(stream, text, static_cast<std::size_t>(size));
    if (everyChannel)
        return;
    const std::size_t used = std::strlen(text);
    if (pick.count == 1)
        std::snprintf(text + used, static_cast<std::size_t>(size) - used, ", channel %d",
                      pick.index[0] + 1);
    else
        std::snprintf(text + used, static_cast<std::size_t>(size) - used, ", channels %d and %d",
                      pick.index[0] + 1, pick.index[1] + 1);
}

void RtpPcmSamples::Restart() {
    sequenceKnown = false;
    timeKnown = false;
}

int RtpPcmSamples::Silence(std::uint32_t timestamp) {
    if (!timeKnown)
        return 0;
    const std::int32_t gap = static_cast<std::int32_t>(timestamp - nextTimestamp);
    const int frameBytes = played.channels * PlayedSampleBytes(played);
    if (gap <= 0 || gap > MaxGapSeconds * stream.sampleRate ||
        static_cast<long long>(gap) * frameBytes > silenceRoom)
        return 0;
    const int bytes = gap * frameBytes;
    std::memset(samples.get(), 0, static_cast<std::size_t>(bytes));
    silentFrames += gap;
    return bytes;
}

bool RtpPcmSamples::Take(const RtpHeader& rtp, const std::uint8_t* payload, int n,
                         const std::uint8_t** bytes, int* length) {
    // The reorder window has put the packets in order: what still comes at or before the
    // last one played is a duplicate or too late.
    const std::uint16_t step = static_cast<std::uint16_t>(rtp.sequence - sequence);
    if (sequenceKnown && (step == 0 || step >= 0x8000))
        return false;
    sequenceKnown = true;
    sequence = rtp.sequence;
    const int silence = Silence(rtp.timestamp);
    std::uint8_t* out = samples.get() + silence;
    int written = ToPlayedPcm(stream, payload, n, out);
    const int sampleBytes = PlayedSampleBytes(stream);
    const int frames = written / (sampleBytes * stream.channels);
    if (!everyChannel)
        written = KeepPickedChannels(out, written, sampleBytes, stream.channels, pick);
    timeKnown = true;
    nextTimestamp = rtp.timestamp + static_cast<std::uint32_t>(frames);
    *bytes = samples.get();
    *length = silence + written;
    return true;
}
