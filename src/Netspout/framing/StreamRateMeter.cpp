// Walking a stream's frames by their headers to measure its byte rate.
#include "StreamRateMeter.h"

#include <cstring>

namespace {

// About a minute of 44.1 kHz frames: older ones weigh half from then on.
constexpr std::uint64_t halvingSamples = 44100ull * 64;
// A free-format frame of a header and a few bytes is no frame: a header that far on is taken
// for a chance one.
constexpr int MinFreeFrame = 16;
// Beyond the longest free-format frame that is played: the distance is no longer searched.
constexpr int MaxFreeFrame = 4096;

} // namespace

void StreamRateMeter::Reset() {
    headerLength = 0;
    skip = 0;
    bytes = samples = frames = 0;
    sampleRate = 0;
    firstKbits = 0;
    varies = false;
    freeLength = 0;
    measuring = false;
    lastWasFree = false;
    pending = false;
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
        if (measuring && !Measured())
            continue;
        MpegHeaderFields fields;
        int frameLength = IsFrameSync(header) ? FrameLength(header) : -1;
        const bool readable = frameLength >= 0 && ReadMpegHeader(header, &fields);
        if (readable && frameLength == 0) {
            if (freeLength == 0) {
                StartMeasuring(fields);
                continue;
            }
            frameLength = freeLength + PaddingBytes(header);
        }
        if (frameLength <= 4 || !readable) {
            // Not a header we can walk on (lost bytes): look one byte later. A free-format
            // length that led here was a chance header's and is measured again.
            if (lastWasFree)
                freeLength = 0;
            lastWasFree = false;
            // Nor was the frame before it one of the stream: it did not end at a header.
            pending = false;
            Slide();
            continue;
        }
        headerLength = 0;
        skip = frameLength - 4;
        lastWasFree = fields.kbits == 0;
        Walked(frameLength, fields);
    }
}

void StreamRateMeter::CountFrame(int length, std::uint32_t rate, std::uint32_t samplesPerFrame) {
    MpegHeaderFields fields = {};
    fields.sampleRate = rate;
    fields.samplesPerFrame = samplesPerFrame;
    Count(length, fields);
    varies = true;
}

void StreamRateMeter::Walked(int frameLength, const MpegHeaderFields& fields) {
    // A frame counts once the next header of its stream stands where it ends: after lost bytes
    // a chance header in the data is walked on, but its length, which only that header gives,
    // is not counted.
    if (pending && IsSameStream(pendingHeader, header))
        Count(pendingLength, pendingFields);
    pending = true;
    std::memcpy(pendingHeader, header, 4);
    pendingLength = frameLength;
    pendingFields = fields;
}

void StreamRateMeter::Slide() {
    std::memmove(header, header + 1, 3);
    headerLength = 3;
}

void StreamRateMeter::StartMeasuring(const MpegHeaderFields& fields) {
    std::memcpy(freeHeader, header, 4);
    freeFields = fields;
    measuring = true;
    measured = 1;
    Slide();
}

bool StreamRateMeter::Measured() {
    // The header gathered starts measured bytes after the free-format one.
    if (measured >= MinFreeFrame && IsSameStream(freeHeader, header)) {
        measuring = false;
        freeLength = measured - PaddingBytes(freeHeader);
        lastWasFree = true;
        Count(measured, freeFields);
        return true;
    }
    if (++measured > MaxFreeFrame)
        measuring = false;
    Slide();
    return false;
}

void StreamRateMeter::Count(int frameLength, const MpegHeaderFields& fields) {
    if (fields.sampleRate != sampleRate) {
        bytes = samples = frames = 0;
        sampleRate = fields.sampleRate;
        varies = false;
    }
    if (frames == 0 && !varies)
        firstKbits = fields.kbits;
    else if (fields.kbits != firstKbits)
        varies = true;
    bytes += static_cast<std::uint64_t>(frameLength);
    samples += fields.samplesPerFrame;
    ++frames;
    if (samples >= halvingSamples) {
        bytes /= 2;
        samples /= 2;
        frames /= 2;
    }
}

std::uint32_t StreamRateMeter::AverageBytesPerSec() const {
    if (frames < trustedFrames || samples == 0)
        return 0;
    return static_cast<std::uint32_t>(bytes * sampleRate / samples);
}

std::uint32_t StreamRateMeter::ShownBytesPerSec(std::uint32_t nominalBytesPerSec) const {
    if (!varies) {
        const std::uint32_t average = AverageBytesPerSec();
        return average ? average : nominalBytesPerSec;
    }
    const std::uint64_t settledSamples = std::uint64_t{sampleRate} * settledMs / 1000;
    return samples >= settledSamples ? AverageBytesPerSec() : 0;
}
