// Whole ADTS frames out of a stream's bytes however they came cut (datagrams, transport stream
// packets, RTP payloads), each one believed only when the next frame's header stands where its
// length says and agrees with it (version, profile, rate, channels), as the MPEG audio side
// confirms its headers. Bytes between confirmed frames (garbage, or what is left of frames
// broken by a lost datagram) are passed over until the headers are in step again; a confirmed
// frame whose CRC fails (AdtsCrcHolds) is dropped. The last frame waits for the header that
// confirms it.
#pragma once

#include "AdtsHeader.h"
#include "HeldBytes.h"

#include <cstdint>

class AdtsFramer {
public:
    // Takes n bytes of the stream, in order; emit(frame, length) is called for each frame they
    // confirm, its bytes valid during the call. ReadAdtsHeader(frame) reads its format.
    template <class Emit> void Push(const std::uint8_t* data, int n, Emit&& emit);
    // Forgets the bytes held: a new stream begins.
    void Reset() { held.length = 0; }
    int Held() const { return held.length; }
    // Bytes passed over between confirmed frames, and confirmed frames dropped for their CRC.
    long Skipped() const { return skipped; }
    long BadCrc() const { return badCrc; }

private:
    // The longest frame and the header that confirms it.
    static constexpr int Capacity = MaxAdtsFrame + AdtsHeaderSize;

    // Emits the confirmed frames among the held bytes and keeps what may yet start one.
    template <class Emit> void Walk(Emit& emit);

    HeldBytes<Capacity> held;
    long skipped = 0;
    long badCrc = 0;
};

template <class Emit> void AdtsFramer::Push(const std::uint8_t* data, int n, Emit&& emit) {
    held.Feed(data, n, [&] { Walk(emit); });
}

template <class Emit> void AdtsFramer::Walk(Emit& emit) {
    int at = 0;
    int kept = 0; // where the bytes not passed over begin
    while (at + AdtsHeaderSize <= held.length) {
        const int frame = IsAdtsSync(held.bytes + at) ? AdtsFrameLength(held.bytes + at) : -1;
        if (frame < 0) {
            ++at;
            continue;
        }
        // The held bytes always have room for a frame and its successor from the start: a
        // candidate is judged once they hold both.
        if (at + frame + AdtsHeaderSize > held.length)
            break;
        if (!IsSameAdtsStream(held.bytes + at, held.bytes + at + frame)) {
            ++at;
            continue;
        }
        skipped += at - kept;
        if (AdtsCrcHolds(held.bytes + at, frame))
            emit(static_cast<const std::uint8_t*>(held.bytes + at), frame);
        else
            ++badCrc;
        at += frame;
        kept = at;
    }
    // What lies from at on may yet start a frame: a candidate still open, or the last few
    // bytes, too few for a header.
    skipped += at - kept;
    held.Drop(at);
}
