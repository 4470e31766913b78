/*
 * Turns the bytes of an MPEG audio file into a list of frames, each with its place in the file and
 * its time span. The constructor does all the scanning: it skips a leading ID3v2 tag, tries
 * ParseMpegHeader at each candidate position and uses it again on the place where the next frame
 * should begin. Frames are appended in file order, so offsets and start times both rise. Duration
 * and TimeAt only read that list, and TimeAt's binary search depends on its order.
 */
#include "MpegTimeline.h"

#include <algorithm>

namespace {

// In kbit/s, indexed by MPEG-1 or lower, layer - 1 and the header's 4-bit rate index.
// ParseMpegHeader refuses indexes 0 and 15 before the lookup, so a zero never becomes a frame
// length.
const int bitRates[2][3][16] = {
    // MPEG-1: Layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    // MPEG-2 and 2.5: Layer I, II, III
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// The MPEG-1 rates. MPEG-2 halves them and MPEG-2.5 quarters them: 44100 gives 22050 and 11025.
const int sampleRates[3] = {44100, 48000, 32000};

// An ID3v2 tag ahead of the audio: its length, or 0.
size_t Id3v2Length(const std::vector<uint8_t>& file) {
    if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3')
        return 0;
    // The size is stored as four groups of 7 bits, so bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257. It
    // leaves out the 10-byte header and the optional 10-byte footer, which are added next.
    size_t size = (size_t(file[6] & 0x7f) << 21) | (size_t(file[7] & 0x7f) << 14) |
                  (size_t(file[8] & 0x7f) << 7) | size_t(file[9] & 0x7f);
    size_t length = 10 + size + ((file[5] & 0x10) ? 10 : 0);
    return std::min(length, file.size());
}

} // namespace

bool ParseMpegHeader(const uint8_t* p, size_t available, MpegHeader& header) {
    if (available < 4 || p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return false;
    int versionBits = (p[1] >> 3) & 3;
    int layerBits = (p[1] >> 1) & 3;
    int rateIndex = p[2] >> 4;
    int sampleIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    // Filled in locally, so the caller's header stays untouched when the bytes are refused.
    MpegHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.kbps = bitRates[h.version == 1 ? 0 : 1][h.layer - 1][rateIndex];
    h.sampleRate = sampleRates[sampleIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    int padding = (p[2] >> 1) & 1;
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.frameLength = size_t(12 * h.kbps * 1000 / h.sampleRate + padding) * 4;
    } else {
        // Layer III at the lower sampling frequencies carries half as many samples per frame.
        int perFrame = (h.layer == 3 && h.version != 1) ? 576 : 1152;
        h.samplesPerFrame = perFrame;
        // For Layer III at 128 kbit/s and 44100 Hz this is 144 * 128000 / 44100, rounded down to
        // 417 bytes, or 418 with padding.
        h.frameLength = size_t(perFrame / 8 * h.kbps * 1000 / h.sampleRate + padding);
    }
    header = h;
    return true;
}

MpegTimeline::MpegTimeline(const std::vector<uint8_t>& file) {
    size_t at = Id3v2Length(file);
    double start = 0;
    while (at + 4 <= file.size()) {
        MpegHeader h;
        if (!ParseMpegHeader(&file[at], file.size() - at, h)) {
            ++at;
            continue;
        }
        size_t next = at + h.frameLength;
        MpegHeader following;
        // Layer and sample rate must agree with the next header, but the bit rate may differ, so
        // files of variable bit rate chain too.
        bool chained =
            next == file.size() ||
            (next < file.size() && ParseMpegHeader(&file[next], file.size() - next, following) &&
             following.layer == h.layer && following.sampleRate == h.sampleRate);
        // A last frame cut short by the end of the file still counts: its bytes go out.
        bool truncatedTail = next > file.size() && !frames.empty();
        if (!chained && !truncatedTail) {
            ++at;
            continue;
        }
        if (frames.empty())
            first = h;
        size_t length = std::min(h.frameLength, file.size() - at);
        double duration = double(h.samplesPerFrame) / h.sampleRate;
        frames.push_back({at, length, start, duration});
        start += duration;
        at += length;
    }
}

double MpegTimeline::Duration() const {
    return frames.empty() ? 0 : frames.back().start + frames.back().duration;
}

double MpegTimeline::TimeAt(size_t offset) const {
    // The first frame that ends after offset holds it, or follows it.
    auto it =
        std::upper_bound(frames.begin(), frames.end(), offset,
                         [](size_t o, const MpegFrame& f) { return o < f.offset + f.length; });
    if (it == frames.end())
        return Duration();
    // The byte lies in a gap before this frame; without this check the unsigned subtraction below
    // would wrap.
    if (offset < it->offset)
        return it->start;
    return it->start + it->duration * double(offset - it->offset) / double(it->length);
}
