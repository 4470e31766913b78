// One received datagram as every framing reads it: its bytes and its RTP header, parsed once
// where the datagram enters, so that the shape judge, the assemblers and the sender rule all
// see the same reading of it.
#pragma once

#include "RtpHeader.h"

#include <cstdint>

// The largest UDP payload over IPv4: the receive buffer's size, and the most a framing takes.
constexpr int MaxDatagramSize = 65507;

struct Datagram {
    const std::uint8_t* data;
    int length;
    // Whether the bytes have the shape of an RTP packet; rtp is filled only then.
    bool isRtp;
    RtpHeader rtp;

    const std::uint8_t* RtpPayload() const { return data + rtp.payloadOffset; }
    // An RTP packet of a stream, not one of the control packets that some send to the data
    // port.
    bool IsRtpMedia() const { return isRtp && !IsRtcpPayloadType(rtp.payloadType); }
};

// What a datagram can be put back in order by: its RTP sequence number, its transport packets'
// continuity counter, or nothing (it goes on as it came).
enum class DatagramOrdering { BySequence, ByContinuity, AsArrived };

inline Datagram ReadDatagram(const std::uint8_t* data, int n) {
    Datagram d = {data, n, false, {}};
    d.isRtp = ParseRtpHeader(data, n, &d.rtp);
    return d;
}
