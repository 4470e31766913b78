// What the stream's intake tells and does when the played sender changes.
#include "StreamIntake.h"

#include "MpegRtpPayload.h"
#include "TsPacket.h"

namespace {

bool IsRtpTransportStream(const Datagram& datagram, int payloadType) {
    return datagram.IsRtpMedia() && datagram.rtp.payloadType == payloadType &&
           datagram.rtp.payloadLength > 0 && datagram.RtpPayload()[0] == TsSyncByte;
}

bool IsRtpMpegAudio(const Datagram& datagram) {
    return datagram.IsRtpMedia() && IsMpegAudioPayloadType(datagram.rtp.payloadType) &&
           JudgeMpegPayload(datagram.RtpPayload(), datagram.rtp.payloadLength) !=
               MpegPayloadShape::Other;
}

} // namespace

bool StreamIntake::FitsFraming(const Datagram& datagram) const {
    switch (framing) {
    case StreamFraming::Rtp:
        return IsRtpMpegAudio(datagram) && datagram.rtp.payloadType == rtpPayloadType;
    case StreamFraming::RtpTransportStream:
        return IsRtpTransportStream(datagram, tsPayloadType);
    case StreamFraming::RtpPcm:
    case StreamFraming::RtpAac:
        return datagram.IsRtpMedia() && datagram.rtp.payloadType == rtpPayloadType;
    case StreamFraming::Raw:
    case StreamFraming::TransportStream:
        // Plain bytes may begin with what reads as an RTP header; only one that carries a
        // stream the way RTP senders do counts as RTP (a plain datagram that happens to read
        // so waits for the sender's next one).
        return !IsRtpMpegAudio(datagram) &&
               !IsRtpTransportStream(datagram, RtpPayloadTransportStream);
    }
    return false;
}

DatagramOrdering StreamIntake::OrderingOf(const Datagram& datagram) const {
    const bool wholePackets = IsWholeTsPackets(datagram.data, datagram.length);
    if (!following) {
        // A described AAC stream's packets are in order from the first: its assembler needs
        // them so to find its first unit.
        if (rtpAac && datagram.IsRtpMedia() && datagram.rtp.payloadType == described.payloadType)
            return DatagramOrdering::BySequence;
        if (IsRtpMpegAudio(datagram) || IsRtpTransportStream(datagram, tsPayloadType))
            return DatagramOrdering::BySequence;
        return wholePackets ? DatagramOrdering::ByContinuity : DatagramOrdering::AsArrived;
    }
    switch (framing) {
    case StreamFraming::Rtp:
    case StreamFraming::RtpTransportStream:
    case StreamFraming::RtpPcm:
    case StreamFraming::RtpAac:
        return FitsFraming(datagram) ? DatagramOrdering::BySequence : DatagramOrdering::AsArrived;
    case StreamFraming::TransportStream:
        return wholePackets ? DatagramOrdering::ByContinuity : DatagramOrdering::AsArrived;
    case StreamFraming::Raw:
        break;
    }
    return DatagramOrdering::AsArrived;
}

void StreamIntake::FollowSender() {
    switch (framing) {
    case StreamFraming::Rtp:
        rtpFrames->Reset();
        break;
    case StreamFraming::TransportStream:
    case StreamFraming::RtpTransportStream:
        ts->Reset();
        loas->Reset();
        break;
    case StreamFraming::RtpPcm:
        pcmPackets.Restart();
        break;
    case StreamFraming::RtpAac:
        rtpAac->Reset();
        break;
    case StreamFraming::Raw:
        break;
    }
}
