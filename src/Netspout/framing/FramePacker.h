// Cuts an MPEG audio stream into packets that end where a frame ends. A decoder that releases
// one input sample per frame it decodes (Wine's MPEG Audio Decoder does) holds on to every
// sample beyond that count: fed pieces smaller than its frames, it holds the upstream buffers
// one by one until none is left, and the stream stops. Packed so that each packet completes at
// least one frame, no sample is left over. The bytes of a frame still under way wait for the
// rest of it, which the decoder would wait for as well.
#pragma once

#include <cstdint>

class FramePacker {
public:
    // The longest packet. A frame longer than that, or bytes in which no frame can be walked
    // (lost bytes, free format), go in packets of this length.
    static constexpr int MaxPacket = 1024;

    // Takes n bytes of the stream, in order; emit(data, length) is called for each packet they
    // complete, its bytes valid during the call.
    template <class Emit> void Push(const std::uint8_t* data, int n, Emit&& emit);
    // Forgets the bytes held: a new stream begins.
    void Reset() { heldLength = 0; }
    int Held() const { return heldLength; }

private:
    // Where the last whole frame among the held bytes ends (0 for none).
    int WholeFramesEnd() const;
    void Consume(int count);

    std::uint8_t held[MaxPacket];
    int heldLength = 0;
};

template <class Emit> void FramePacker::Push(const std::uint8_t* data, int n, Emit&& emit) {
    int at = 0;
    while (at < n) {
        const int take = n - at < MaxPacket - heldLength ? n - at : MaxPacket - heldLength;
        for (int i = 0; i < take; ++i)
            held[heldLength + i] = data[at + i];
        heldLength += take;
        at += take;
        int end = WholeFramesEnd();
        if (end == 0 && heldLength == MaxPacket)
            end = MaxPacket;
        if (end > 0) {
            emit(held, end);
            Consume(end);
        }
    }
}
