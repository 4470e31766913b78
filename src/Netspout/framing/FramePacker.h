// Cuts a Layer I or II stream into packets of whole frames. A decoder that releases one input
// sample per frame it decodes (Wine's MPEG Audio Decoder does) holds on to every sample beyond
// that count: fed pieces smaller than its frames, or pieces with no frame it can decode, it
// holds the upstream buffers one by one until none is left, and the stream stops. So each
// packet holds only frames that the next frame's header confirms, whole; the bytes between them
// (what is left of frames broken by a lost or late datagram) are dropped. The bytes of a frame
// still under way wait for the rest of it and the next header, which the decoder would wait for
// as well.
#pragma once

#include <cstdint>

class FramePacker {
public:
    // The longest packet. Frames longer than that, or a packet's worth of bytes in which no
    // frame can be walked (free format), go on as they came, in packets of this length.
    static constexpr int MaxPacket = 1024;

    // Takes n bytes of the stream, in order; emit(data, length) is called for each packet they
    // complete, its bytes valid during the call.
    template <class Emit> void Push(const std::uint8_t* data, int n, Emit&& emit);
    // Forgets the bytes held: a new stream begins.
    void Reset() { heldLength = 0; }
    int Held() const { return heldLength; }
    // Bytes dropped between confirmed frames.
    long Dropped() const { return dropped; }

private:
    // Moves the confirmed frames among the held bytes into packet, drops the bytes between
    // them; answers the packet's length.
    int TakeFrames();

    std::uint8_t held[MaxPacket];
    int heldLength = 0;
    std::uint8_t packet[MaxPacket];
    long dropped = 0;
};

template <class Emit> void FramePacker::Push(const std::uint8_t* data, int n, Emit&& emit) {
    int at = 0;
    while (at < n) {
        const int take = n - at < MaxPacket - heldLength ? n - at : MaxPacket - heldLength;
        for (int i = 0; i < take; ++i)
            held[heldLength + i] = data[at + i];
        heldLength += take;
        at += take;
        const int length = TakeFrames();
        if (length > 0) {
            emit(packet, length);
        } else if (heldLength == MaxPacket) {
            emit(held, MaxPacket);
            heldLength = 0;
        }
    }
}
