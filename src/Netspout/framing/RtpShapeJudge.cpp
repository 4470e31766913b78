// The shape rules for RTP payloads.
#include "RtpShapeJudge.h"

#include "MpegHeader.h"
#include "MpegRtpPayload.h"
#include "PcmPayloadType.h"

#include <cstdio>

namespace {

// The largest step between two packets of one run: a few lost on the way.
constexpr int MaxSequenceStep = 64;

// The static payload types not played that a listener may meet on an audio group.
const char* StaticName(int payloadType) {
    switch (payloadType) {
    case 3:
        return "GSM";
    case 9:
        return "G.722";
    case 32:
        return "MPEG video";
    default:
        return nullptr;
    }
}

bool ValidHeader(const std::uint8_t* header) {
    return IsFrameSync(header) && FrameLength(header) >= 0;
}

} // namespace

MpegPayloadShape JudgeMpegPayload(const std::uint8_t* payload, int n) {
    MpegAudioPayload audio;
    if (!ReadMpegAudioPayload(payload, n, &audio) || audio.length == 0)
        return MpegPayloadShape::Other;
    if (audio.fragmentOffset != 0)
        return MpegPayloadShape::Fragment;
    const std::uint8_t* frames = audio.bytes;
    const int m = audio.length;
    if (m < 4 || !ValidHeader(frames))
        return MpegPayloadShape::Other;
    // Whole frames follow each other; the last one may go on in the next packets.
    for (int at = FrameLength(frames); at > 0 && at + 4 <= m;) {
        if (!IsSameStream(frames, frames + at))
            return MpegPayloadShape::Other;
        const int length = FrameLength(frames + at);
        if (length <= 0)
            return MpegPayloadShape::Other;
        at += length;
    }
    return MpegPayloadShape::Frames;
}

bool LooksLikeAdus(const std::uint8_t* payload, int n) {
    int at = 0;
    bool framed = false;
    while (at < n) {
        const int descriptor = payload[at];
        const bool twoBytes = (descriptor & 0x40) != 0;
        const int headerSize = twoBytes ? 2 : 1;
        if (at + headerSize > n)
            return false;
        const int size =
            twoBytes ? ((descriptor & 0x3F) << 8) | payload[at + 1] : descriptor & 0x3F;
        const int start = at + headerSize;
        if (size == 0 || start + size > n)
            return false;
        // The continuation flag: a later piece of an ADU starts with no header.
        if ((descriptor & 0x80) == 0) {
            if (size < 4 || !ValidHeader(payload + start))
                return false;
            framed = true;
        }
        at = start + size;
    }
    return framed;
}

bool LooksLikeAacHbr(const std::uint8_t* payload, int n) {
    if (n < 4)
        return false;
    const int headerBits = (payload[0] << 8) | payload[1];
    const int count = headerBits / 16;
    const int data = 2 + 2 * count;
    if (headerBits == 0 || headerBits % 16 != 0 || data >= n)
        return false;
    int sizes = 0;
    for (int i = 0; i < count; ++i)
        sizes += ((payload[2 + 2 * i] << 8) | payload[3 + 2 * i]) >> 3;
    return sizes == n - data || (count == 1 && sizes > n - data);
}

bool LooksLikeLatm(const std::uint8_t* payload, int n) {
    int at = 0;
    int length = 0;
    while (at < n && payload[at] == 0xFF)
        length += payload[at++];
    if (at == n)
        return false;
    length += payload[at++];
    return length > 0 && length == n - at;
}

void RtpShapeJudge::Reset() {
    verdict = RtpVerdict::Undecided;
    run = 0;
    payloadType = -1;
    reason[0] = '\0';
}

void RtpShapeJudge::Restart(const RtpHeader& rtp) {
    run = 0;
    payloadType = rtp.payloadType;
    ssrc = rtp.ssrc;
    lastSequence = rtp.sequence;
    passes = 0;
    fails = 0;
    aduPackets = 0;
    aacHbrPackets = 0;
    latmPackets = 0;
    haveHeader = false;
}

RtpVerdict RtpShapeJudge::Feed(const Datagram& datagram) {
    if (verdict != RtpVerdict::Undecided)
        return verdict;
    const RtpHeader& rtp = datagram.rtp;
    if (!datagram.isRtp) {
        run = 0;
        return verdict;
    }
    if (IsRtcpPayloadType(rtp.payloadType))
        return verdict;
    const std::uint16_t step = static_cast<std::uint16_t>(rtp.sequence - lastSequence);
    if (run > 0 && rtp.ssrc == ssrc && rtp.payloadType == payloadType && step == 0)
        return verdict; // a duplicate says nothing new
    if (run == 0 || rtp.ssrc != ssrc || rtp.payloadType != payloadType || step > MaxSequenceStep)
        Restart(rtp);
    lastSequence = rtp.sequence;
    ++run;

    const int type = rtp.payloadType;
    if (type == RtpPayloadTransportStream) {
        if (run >= ConfirmPackets)
            verdict = RtpVerdict::TransportStream;
    } else if (IsMpegAudioPayloadType(type) && !(dynamicPcm && IsDynamicPayloadType(type))) {
        JudgeMpeg(datagram.RtpPayload(), rtp.payloadLength);
    } else if (run >= ConfirmPackets) {
        PcmFormat pcm;
        if (StaticPcmFormat(type, &pcm) || IsDynamicPayloadType(type))
            verdict = RtpVerdict::Pcm;
        else
            Refuse(StaticName(type), Shape::None);
    }
    return verdict;
}

void RtpShapeJudge::JudgeMpeg(const std::uint8_t* payload, int n) {
    const MpegPayloadShape shape = JudgeMpegPayload(payload, n);
    if (shape == MpegPayloadShape::Frames) {
        const std::uint8_t* header = payload + MpegAudioHeaderSize;
        // Every frame start of the run belongs to one stream.
        if (haveHeader && !IsSameStream(lastHeader, header)) {
            passes = 0;
            ++fails;
        } else {
            ++passes;
            fails = 0;
        }
        for (int i = 0; i < 4; ++i)
            lastHeader[i] = header[i];
        haveHeader = true;
    } else if (shape == MpegPayloadShape::Other) {
        passes = 0;
        ++fails;
        if (LooksLikeAdus(payload, n))
            ++aduPackets;
        else if (LooksLikeAacHbr(payload, n))
            ++aacHbrPackets;
        else if (LooksLikeLatm(payload, n))
            ++latmPackets;
    }
    if (passes >= ConfirmPackets) {
        verdict = RtpVerdict::MpegAudio;
        return;
    }
    if (fails >= ConfirmPackets || run >= MaxUndecided) {
        const Shape shape = aduPackets >= ConfirmPackets      ? Shape::Adus
                            : aacHbrPackets >= ConfirmPackets ? Shape::AacHbr
                            : latmPackets >= ConfirmPackets   ? Shape::Latm
                                                              : Shape::None;
        Refuse(nullptr, shape);
    }
}

void RtpShapeJudge::Refuse(const char* codec, Shape shape) {
    verdict = RtpVerdict::Refused;
    // AAC's config comes only in the session description (or, for LATM, now and then in band,
    // which the description says): the stream plays by its description.
    if (shape == Shape::AacHbr || shape == Shape::Latm)
        std::snprintf(reason, sizeof reason,
                      "RTP payload type %d: AAC (%s); open its .sdp, which names its config",
                      payloadType, shape == Shape::AacHbr ? "RFC 3640" : "RFC 6416 LATM");
    else if (shape == Shape::Adus)
        std::snprintf(reason, sizeof reason,
                      "RTP payload type %d: loss-tolerant MP3 (RFC 5219), not played", payloadType);
    else if (codec)
        std::snprintf(reason, sizeof reason, "RTP payload type %d: not MPEG audio (%s)",
                      payloadType, codec);
    else if (IsDynamicPayloadType(payloadType))
        // PCM under a dynamic type has no shape to tell it by: its format has to be named.
        std::snprintf(reason, sizeof reason,
                      "RTP payload type %d: a dynamic type; name its format with "
                      "?format=L24/48000/2 or open its .sdp",
                      payloadType);
    else
        std::snprintf(reason, sizeof reason, "RTP payload type %d: not MPEG audio", payloadType);
}
