// The played sender's datagrams put back in order before the stream's intake reads them: RTP
// packets (MPEG audio or a transport stream) by their sequence numbers (RtpReorderWindow),
// bare transport packets by their audio stream's continuity counter (TsDatagramOrder), plain
// datagrams as they come, having nothing to order them by. Also measures RTP's interarrival
// jitter, and keeps the counts the status shows.
//
// Used per datagram: Push, then Next until it answers false; and Next again when WaitLimit's
// time has come without a datagram.
#pragma once

#include "Datagram.h"
#include "RtpJitterMeter.h"
#include "RtpReorderWindow.h"
#include "TsDatagramOrder.h"

#include <cstdint>

// What the order of the last kind of datagram taken tells.
struct DatagramCounts {
    // RTP or bare transport packets: the four counts are of that kind's datagrams; false for
    // plain datagrams, which carry nothing to count them by.
    bool counted;
    long lost;
    long reordered;
    long duplicates;
    long recovered;
    // RTP: the interarrival jitter in microseconds, once two packets of the source came.
    bool hasJitter;
    long jitterMicroseconds;
};

class DatagramOrder {
public:
    DatagramOrder() = default;
    DatagramOrder(const DatagramOrder&) = delete;
    DatagramOrder& operator=(const DatagramOrder&) = delete;

    bool IsReady() const { return rtp.IsReady(); }

    // The longest a datagram waits for those before it (RtpReorderWindow::HoldForLatency).
    void SetHoldMs(std::uint32_t ms);
    // The transport stream's audio PID once known (-1 before), for bare transport packets.
    void SetTransportPid(int pid) { ts.SetPid(pid); }

    // One datagram of the sender origin, taken at now, to be put in order as ordering says
    // (StreamIntake::OrderingOf).
    void Push(const Datagram& datagram, DatagramOrdering ordering, std::uint64_t origin,
              std::uint32_t now);
    bool Next(std::uint32_t now, OrderedDatagram* out);
    long WaitLimit(std::uint32_t now) const;
    // A new reception's start: nothing held, no numbering.
    void Reset();

    DatagramCounts Counts() const;
    // The RTP window, for packets rebuilt from redundancy (RtpReorderWindow::PushRecovered).
    RtpReorderWindow& Rtp() { return rtp; }

private:
    enum class Kind { None, Rtp, Ts, Plain };

    RtpReorderWindow rtp;
    TsDatagramOrder ts;
    RtpJitterMeter jitter;
    bool jitterSource = false;
    std::uint32_t jitterSsrc = 0;
    std::uint64_t jitterOrigin = 0;
    // A plain datagram passed on as it came, until Next gives it.
    bool hasPlain = false;
    OrderedDatagram plain = {};
    Kind last = Kind::None;
};
