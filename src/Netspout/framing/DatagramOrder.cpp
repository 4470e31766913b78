// Which order each kind of datagram is put back in.
#include "DatagramOrder.h"

#include "WaitLimits.h"

void DatagramOrder::SetHoldMs(std::uint32_t ms) {
    rtp.SetHoldMs(ms);
    ts.SetHoldMs(ms);
}

void DatagramOrder::Push(const Datagram& datagram, DatagramOrdering ordering, std::uint64_t origin,
                         std::uint32_t now) {
    if (ordering == DatagramOrdering::BySequence && datagram.IsRtpMedia()) {
        last = Kind::Rtp;
        if (!jitterSource || datagram.rtp.ssrc != jitterSsrc || origin != jitterOrigin) {
            jitter.Reset();
            jitterSource = true;
            jitterSsrc = datagram.rtp.ssrc;
            jitterOrigin = origin;
        }
        jitter.Note(datagram.rtp.timestamp, now);
        rtp.Push(datagram, origin, now);
        return;
    }
    if (ordering == DatagramOrdering::ByContinuity) {
        last = Kind::Ts;
        ts.Push(datagram, origin, now);
        return;
    }
    // An RTP control packet counts as nothing; a plain datagram has no order to count.
    if (!datagram.isRtp || datagram.IsRtpMedia())
        last = Kind::Plain;
    if (!hasPlain) {
        plain = {datagram, origin};
        hasPlain = true;
    }
}

bool DatagramOrder::Next(std::uint32_t now, OrderedDatagram* out) {
    if (hasPlain) {
        *out = plain;
        hasPlain = false;
        return true;
    }
    return rtp.Next(now, out) || ts.Next(now, out);
}

long DatagramOrder::WaitLimit(std::uint32_t now) const {
    if (hasPlain)
        return 0;
    return EarlierWait(rtp.WaitLimit(now), ts.WaitLimit(now));
}

void DatagramOrder::Reset() {
    rtp.Reset();
    ts.Reset();
    jitterSource = false;
    hasPlain = false;
    last = Kind::None;
}

DatagramCounts DatagramOrder::Counts() const {
    DatagramCounts c = {};
    if (last == Kind::Rtp) {
        c.counted = true;
        c.lost = rtp.Lost();
        c.reordered = rtp.Reordered();
        c.duplicates = rtp.Duplicates();
        c.recovered = rtp.Recovered();
        c.hasJitter = jitter.IsKnown();
        c.jitterMicroseconds = c.hasJitter ? jitter.Microseconds() : 0;
    } else if (last == Kind::Ts) {
        c.counted = true;
        c.lost = ts.Lost();
        c.reordered = ts.Reordered();
        c.duplicates = ts.Duplicates();
    }
    return c;
}
