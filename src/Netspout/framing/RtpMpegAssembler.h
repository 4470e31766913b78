// Puts the MPEG audio frames of RFC 2250 packets back together: a packet of offset 0 starts a
// run of frames (the last of which may go on in the next packets), a packet of offset above 0
// goes on with it when its timestamp and offset follow. A fragment lost drops the frame it
// belonged to and nothing else when each run is one frame (as senders fragment); in a run of
// several frames it drops the rest of the run, since where its next frame starts is unknown. Hands
// on whole frames only, except in free format or after bytes that are no frame header, which it
// passes on as they come until the next offset 0.
#pragma once

#include "Datagram.h"
#include "RtpSequenceCheck.h"

#include <cstdint>
#include <memory>

class RtpMpegAssembler {
public:
    // Above the longest frame of any layer (1729 bytes: Layer II, 384 kbit/s, 32 kHz, padded).
    static constexpr int MaxFrame = 2048;

    RtpMpegAssembler();
    ~RtpMpegAssembler() = default;
    RtpMpegAssembler(const RtpMpegAssembler&) = delete;
    RtpMpegAssembler& operator=(const RtpMpegAssembler&) = delete;

    // False when the buffer could not be allocated; nothing else may then be called.
    bool IsReady() const { return output != nullptr; }

    // One RTP packet of the stream, whatever its payload type. False, and nothing taken, when it
    // is no RTP packet with the RFC 2250 header, out of sequence (RtpSequenceCheck: a
    // duplicate, a late one or a stray), or longer than MaxDatagramSize. The whole frames it
    // completes are in Output() until the next call.
    bool Push(const Datagram& datagram);
    const std::uint8_t* Output() const { return output.get(); }
    int OutputLength() const { return outputLength; }

    // Frames (or rests of runs) dropped for a fragment that did not come.
    long DroppedFrames() const { return droppedFrames; }
    void Reset();

private:
    void DropPartial();
    void Take(const std::uint8_t* bytes, int n);
    void Emit(const std::uint8_t* bytes, int n);

    std::unique_ptr<std::uint8_t[]> output;
    int outputLength = 0;
    RtpSequenceCheck sequence;

    // The run of frames under way: its timestamp, the offset its next fragment must have, and
    // whether its frames can be followed (false: passed on as they come).
    bool inRun = false;
    std::uint32_t runTimestamp = 0;
    long nextOffset = 0;
    bool framed = true;
    // The frame under way, from its header on.
    std::uint8_t frame[MaxFrame];
    int frameLength = 0;
    long droppedFrames = 0;
};
