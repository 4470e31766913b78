// The running average byte rate of an MPEG audio stream, from the frame headers of the bytes it
// is fed in order (across packet boundaries), so that a VBR stream is measured by what it sends
// and not by its first frame. A free-format stream's frames are as long as the distance from
// one of its headers to the next, measured once and walked on from then. Plain code on bytes,
// no COM.
#pragma once

#include "MpegHeader.h"

#include <cstdint>

class StreamRateMeter {
public:
    // Frames seen before the average is trusted over the stream's nominal rate.
    static constexpr int trustedFrames = 10;

    // The stream's bytes, in order.
    void Feed(const std::uint8_t* data, int length);
    // One whole frame of a stream that has no MPEG audio headers to walk (AAC, one access unit
    // or ADTS frame at a time): length bytes of samplesPerFrame samples at sampleRate. Its rate
    // is shown as a variable one's.
    void CountFrame(int length, std::uint32_t sampleRate, std::uint32_t samplesPerFrame);
    // Forgets every frame: a new stream begins.
    void Reset();

    // Average bytes per second of the frames seen, 0 before trustedFrames of them.
    std::uint32_t AverageBytesPerSec() const;
    // The rate a listener is shown, 0 while there is none to show: while every frame counted had
    // one bit rate, that rate (the nominal one before trustedFrames of them); once a frame had
    // another, the average only when it covers settledMs of the stream, since a few frames of a
    // variable rate say little of it (a first frame of 320 kbit/s in a stream of 147).
    std::uint32_t ShownBytesPerSec(std::uint32_t nominalBytesPerSec) const;
    static constexpr std::uint32_t settledMs = 3000;
    // Frames counted in the average (halved with the sums as the stream goes on).
    std::uint64_t FramesSeen() const { return frames; }

private:
    // header is a free-format one: the search for the next header of its stream begins.
    void StartMeasuring(const MpegHeaderFields& fields);
    // While measuring, with four bytes gathered: true when they are the next header, whose
    // distance is then the free-format length.
    bool Measured();
    void Slide();
    // A frame walked from header: counted once the next header confirms it.
    void Walked(int frameLength, const MpegHeaderFields& fields);
    void Count(int frameLength, const MpegHeaderFields& fields);

    // The header bytes of the next frame gathered so far (a header may span two packets).
    std::uint8_t header[4] = {};
    int headerLength = 0;
    // Bytes of the current frame still to pass after its header.
    int skip = 0;
    // Sums over the recent frames; halved together so that the average follows the stream.
    std::uint64_t bytes = 0;
    std::uint64_t samples = 0;
    std::uint64_t frames = 0;
    std::uint32_t sampleRate = 0;
    // The bit rate of the first frame counted (0: free format, or none yet), and whether a frame
    // of another one was counted since.
    std::uint32_t firstKbits = 0;
    bool varies = false;
    // Free format: the frame length without padding once measured (0 before), the header it is
    // measured from and the bytes from it to those gathered, and whether the frame being walked
    // is one of free format.
    int freeLength = 0;
    bool measuring = false;
    std::uint8_t freeHeader[4] = {};
    MpegHeaderFields freeFields = {};
    int measured = 0;
    bool lastWasFree = false;
    // The frame walked last, not yet counted: its header, length and fields.
    bool pending = false;
    std::uint8_t pendingHeader[4] = {};
    int pendingLength = 0;
    MpegHeaderFields pendingFields = {};
};
