// Tells from a run of RTP packets what they carry: MPEG audio in the RFC 2250 shape (payload
// type 14 or a dynamic one: 16 zero bits, the fragment offset, and at offset 0 a valid frame
// header that the stream's next ones match), a transport stream (payload type 33), PCM of a
// static type whose number fixes its format (0, 8, 10, 11) or of a dynamic type whose format the
// listener named, or something else, refused with its reason ("RTP payload type 9: not MPEG
// audio (G.722)"; a dynamic type that is no MPEG audio, with how to name its format). A verdict
// needs
// several packets of one source (one SSRC and payload type, sequence numbers stepping forward),
// so datagrams that only look like RTP by chance get none.
#pragma once

#include "Datagram.h"

#include <cstdint>

enum class RtpVerdict { Undecided, MpegAudio, TransportStream, Pcm, Refused };

// How one RFC 2250 payload (the 4-byte header included) looks.
enum class MpegPayloadShape {
    Frames,   // offset 0, a valid frame header, and the next headers inside it match it
    Fragment, // a later piece of a frame (offset above 0)
    Other,    // not that shape
};
MpegPayloadShape JudgeMpegPayload(const std::uint8_t* payload, int n);

// Whether a payload reads as RFC 5219's ADU frames: descriptors whose sizes add up to it, the
// first frame starting with a frame header.
bool LooksLikeAdus(const std::uint8_t* payload, int n);
// Whether a payload reads as AAC in RFC 3640's AAC-hbr shape: an AU-headers-length of whole
// 16-bit AU headers, whose 13-bit sizes add up to the rest (or, for one unit, run past it: a
// fragment).
bool LooksLikeAacHbr(const std::uint8_t* payload, int n);
// Whether a payload reads as RFC 6416's LATM with its config out of band: one PayloadLengthInfo
// (bytes of 255 and a last one below) whose length is the rest.
bool LooksLikeLatm(const std::uint8_t* payload, int n);

class RtpShapeJudge {
public:
    // Packets that agree on the shape before a verdict.
    static constexpr int ConfirmPackets = 3;
    // Packets of one source after which a dynamic payload type with too few frame starts is
    // refused.
    static constexpr int MaxUndecided = 16;

    // One datagram. Answers the verdict so far, which stays once given.
    RtpVerdict Feed(const Datagram& datagram);
    RtpVerdict Verdict() const { return verdict; }
    // Why it refused; "" unless Refused.
    const char* Reason() const { return reason; }
    // Packets of the run being judged: 1 when the last one fed began a run (of a new source,
    // or after a gap in the numbering).
    int RunLength() const { return run; }
    // The source the verdict is about.
    int PayloadType() const { return payloadType; }
    std::uint32_t Ssrc() const { return ssrc; }
    void Reset();
    // Whether a dynamic payload type is PCM of a format named for it (not judged by its shape),
    // for every run from here on.
    void TakeDynamicTypesAsPcm(bool named) { dynamicPcm = named; }

private:
    void Restart(const RtpHeader& rtp);
    void JudgeMpeg(const std::uint8_t* payload, int n);
    // The shape a refused dynamic type's packets had.
    enum class Shape { None, Adus, AacHbr, Latm };
    void Refuse(const char* codec, Shape shape);

    RtpVerdict verdict = RtpVerdict::Undecided;
    // The run of packets of one source.
    int run = 0;
    int payloadType = -1;
    std::uint32_t ssrc = 0;
    std::uint16_t lastSequence = 0;
    // Of the run: frame starts in a row, packets in another shape in a row, ADU-shaped ones.
    int passes = 0;
    int fails = 0;
    int aduPackets = 0;
    int aacHbrPackets = 0;
    int latmPackets = 0;
    std::uint8_t lastHeader[4] = {};
    bool haveHeader = false;
    bool dynamicPcm = false;
    char reason[128] = {};
};
