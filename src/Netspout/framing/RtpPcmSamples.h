// The samples an RTP PCM stream plays, packet by packet in sequence: turned to little-endian,
// cut to the channels that play, and after a packet that never came (the reorder window gave up
// on it) the silence of its exact length, told by the RTP timestamps, so that the stream's
// timeline and the output's drift correction stay true. A timestamp that jumps further than
// MaxGapSeconds (or back) is the sender's restart, not a loss: no silence for it.
#pragma once

#include "PcmChannels.h"
#include "PcmPayloadType.h"
#include "RtpHeader.h"

#include <cstdint>
#include <memory>

class RtpPcmSamples {
public:
    static constexpr int MaxGapSeconds = 1;

    RtpPcmSamples();
    RtpPcmSamples(const RtpPcmSamples&) = delete;
    RtpPcmSamples& operator=(const RtpPcmSamples&) = delete;
    // False when the buffer could not be allocated; nothing else may then be called.
    bool IsReady() const { return samples != nullptr; }

    // A stream of format begins, of which the channels choice names play. False (nothing
    // changed) with why filled (size bytes) when the choice names a channel the stream lacks.
    bool Begin(const PcmFormat& format, const PcmChannelChoice& choice, char* why, int size);
    // The stream's format as it comes, and as it plays (the picked channels).
    const PcmFormat& Stream() const { return stream; }
    const PcmFormat& Played() const { return played; }

    // One packet of the stream, in the order the reorder window gives: false for a duplicate
    // or a late one. Otherwise bytes are the silence of the frames lost before it, then its
    // samples as they play; they stay valid until the next call.
    bool Take(const RtpHeader& rtp, const std::uint8_t* payload, int n, const std::uint8_t** bytes,
              int* length);
    // Another sender (or a restarted one): its numbering and its timeline are taken afresh.
    void Restart();
    // The stream's format and, unless every channel plays, the ones that do ("L24 48 kHz 8 ch,
    // channels 3 and 4", "L24 48 kHz 2 ch, channel 2") into text (size bytes, always
    // terminated).
    void Describe(char* text, int size) const;
    // The frames of silence played in place of lost packets since Begin.
    long SilentFrames() const { return silentFrames; }

private:
    // Silence for the frames between the last packet's end and timestamp, bounded by the room
    // for it; answers the bytes written at the front of samples.
    int Silence(std::uint32_t timestamp);

    PcmFormat stream;
    PcmFormat played;
    PcmChannelPick pick;
    bool everyChannel = true;
    bool sequenceKnown = false;
    std::uint16_t sequence = 0;
    // The timestamp the next packet begins at when none was lost.
    bool timeKnown = false;
    std::uint32_t nextTimestamp = 0;
    long silentFrames = 0;
    // The silence of up to MaxGapSeconds, then the largest packet's samples.
    std::unique_ptr<std::uint8_t[]> samples;
    int silenceRoom = 0;
};
