// Walking a stream's frames by their headers to measure its byte rate.
#include "StreamRateMeter.h"

#include "MpegHeader.h"

#include <cstring>

namespace {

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
        MpegHeaderFields fields;
        const int frameLength = IsFrameSync(header) ? FrameLength(header) : -1;
        if (frameLength <= 4 || !ReadMpegHeader(header, &fields)) {
            // Not a header we can walk on (lost bytes, free format): look one byte later.
            std::memmove(header, header + 1, 3);
            headerLength = 3;
            continue;
        }
        headerLength = 0;
        skip = frameLength - 4;
        if (fields.sampleRate != sampleRate) {
            bytes = samples = frames = 0;
            sampleRate = fields.sampleRate;
        }
        bytes += static_cast<std::uint64_t>(frameLength);
        samples += fields.samplesPerFrame;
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
