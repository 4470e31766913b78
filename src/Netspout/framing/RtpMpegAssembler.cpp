// Fragment reassembly of RFC 2250 payloads.
#include "RtpMpegAssembler.h"

#include "MpegHeader.h"
#include "MpegRtpPayload.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int HeaderSize = 4;
// A datagram's payload and a frame carried over from before it.
constexpr int OutputCapacity = MaxDatagramSize + RtpMpegAssembler::MaxFrame;

} // namespace

RtpMpegAssembler::RtpMpegAssembler() : output(new (std::nothrow) std::uint8_t[OutputCapacity]) {}

void RtpMpegAssembler::Reset() {
    outputLength = 0;
    sequence.Reset();
    inRun = false;
    framed = true;
    frameLength = 0;
    droppedFrames = 0;
}

bool RtpMpegAssembler::Push(const Datagram& datagram) {
    outputLength = 0;
    const RtpHeader& rtp = datagram.rtp;
    MpegAudioPayload audio;
    if (datagram.length > MaxDatagramSize || !datagram.isRtp ||
        !ReadMpegAudioPayload(datagram.RtpPayload(), rtp.payloadLength, &audio) ||
        !IsInSequence(sequence.Admit(rtp.sequence)))
        return false;
    const long offset = audio.fragmentOffset;
    if (offset == 0) {
        // A frame still open lost its last fragment.
        DropPartial();
        inRun = true;
        runTimestamp = rtp.timestamp;
        nextOffset = 0;
        framed = true;
    } else if (!inRun || rtp.timestamp != runTimestamp || offset != nextOffset) {
        // A fragment before this one was lost: the rest of its frame goes with it (counted
        // here when its start had not come either).
        if (frameLength == 0 && inRun)
            ++droppedFrames;
        DropPartial();
        inRun = false;
        return true;
    }
    nextOffset += audio.length;
    Take(audio.bytes, audio.length);
    return true;
}

void RtpMpegAssembler::DropPartial() {
    if (frameLength > 0)
        ++droppedFrames;
    frameLength = 0;
}

void RtpMpegAssembler::Take(const std::uint8_t* bytes, int n) {
    int at = 0;
    while (at < n) {
        if (!framed) {
            Emit(bytes + at, n - at);
            return;
        }
        // The header first, then the frame it sets the length of.
        if (frameLength < HeaderSize) {
            const int take = std::min(HeaderSize - frameLength, n - at);
            std::memcpy(frame + frameLength, bytes + at, take);
            frameLength += take;
            at += take;
            if (frameLength < HeaderSize)
                return;
        }
        const int length = IsFrameSync(frame) ? FrameLength(frame) : -1;
        if (length <= 0 || length > MaxFrame) {
            // Free format, or no header where one belongs: the bytes go on as they are.
            framed = false;
            Emit(frame, frameLength);
            frameLength = 0;
            continue;
        }
        const int take = std::min(length - frameLength, n - at);
        std::memcpy(frame + frameLength, bytes + at, take);
        frameLength += take;
        at += take;
        if (frameLength == length) {
            Emit(frame, frameLength);
            frameLength = 0;
        }
    }
}

void RtpMpegAssembler::Emit(const std::uint8_t* bytes, int n) {
    const int take = std::min(n, OutputCapacity - outputLength);
    std::memcpy(output.get() + outputLength, bytes, take);
    outputLength += take;
}
