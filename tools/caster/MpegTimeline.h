// When each byte of an MPEG audio file falls due, from the durations of its frames: the
// sender paces the file by it as a live encoder would produce it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MpegHeader {
    int version = 0;         // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
    int layer = 0;           // 1, 2 or 3
    int sampleRate = 0;      // Hz
    int kbps = 0;            // nominal bit rate
    int channels = 0;        // 1 or 2
    int samplesPerFrame = 0; // per channel
    size_t frameLength = 0;  // bytes, header included
};

// Parses the four header bytes at p. Free-format and reserved values are refused: without a
// bit rate the frame's length is unknown.
bool ParseMpegHeader(const uint8_t* p, size_t available, MpegHeader& header);

struct MpegFrame {
    size_t offset;
    size_t length;
    double start;    // seconds from the start of the file
    double duration; // seconds
};

class MpegTimeline {
public:
    // Finds the file's frames: a header counts when the next one follows it exactly (or the
    // file ends there), so sync-like bytes inside frame data are not taken for frames.
    explicit MpegTimeline(const std::vector<uint8_t>& file);

    bool Empty() const { return frames.empty(); }
    const std::vector<MpegFrame>& Frames() const { return frames; }
    const MpegHeader& FirstHeader() const { return first; }
    double Duration() const;
    // Seconds at which the byte at offset is produced: its frame's start plus its share of
    // the frame's duration; bytes outside frames fall due with the next frame.
    double TimeAt(size_t offset) const;

private:
    std::vector<MpegFrame> frames;
    MpegHeader first;
};
