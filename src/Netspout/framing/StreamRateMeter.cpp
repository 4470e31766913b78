// Walking a stream's frames by their headers to measure its byte rate.
#include "StreamRateMeter.h"

#include "MpegHeader.h"

#include <cstring>

namespace {

// Sample rate and samples per frame of a Layer III header; false for any other.
bool FrameTiming(const std::uint8_t* h, std::uint32_t* rate, std::uint32_t* samplesPerFrame) {
    if (!IsLayer3(h))
        return false;
    static const std::uint32_t rates[3] = {44100, 48000, 32000};
    const int version = (h[1] >> 3) & 0x03; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int rateIndex = (h[2] >> 2) & 0x03;
    if (version == 1 || rateIndex == 3)
        return false;
    *rate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    *samplesPerFrame = version == 3 ? 1152 : 576;
    return true;
}

// About a minute of 44.1 kHz frames: older ones weigh half from then on.
constexpr std::uint64_t halvingSamples = 44100ull * 64;

} // namespace

void StreamRateMeter::Reset() {
    headerLength = 0;
    skip = 0;
    bytes = samples = frames = 0;
    sampleRate = 0;
}

void StreamRateMeter::Feed(const std::uint8_t* data, int length) {
    int at = 0;
    while (at < length) {
        if (skip > 0) {
            const int step = skip < length - at ? skip : length - at;
            skip -= step;
            at += step;
            continue;
        }
        header[headerLength++] = data[at++];
        if (headerLength < 4)
            continue;
        std::uint32_t rate = 0;
        std::uint32_t perFrame = 0;
        const int frameLength = IsFrameSync(header) ? FrameLength(header) : -1;
        if (frameLength <= 4 || !FrameTiming(header, &rate, &perFrame)) {
            // Not a header we can walk on (lost bytes, free format): look one byte later.
            std::memmove(header, header + 1, 3);
            headerLength = 3;
            continue;
        }
        headerLength = 0;
        skip = frameLength - 4;
        if (rate != sampleRate) {
            bytes = samples = frames = 0;
            sampleRate = rate;
        }
        bytes += static_cast<std::uint64_t>(frameLength);
        samples += perFrame;
        ++frames;
        if (samples >= halvingSamples) {
            bytes /= 2;
            samples /= 2;
            frames /= 2;
        }
    }
}

std::uint32_t StreamRateMeter::AverageBytesPerSec() const {
    if (frames < trustedFrames || samples == 0)
        return 0;
    return static_cast<std::uint32_t>(bytes * sampleRate / samples);
}
