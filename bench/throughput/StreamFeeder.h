// Sends an MPEG audio file in 1024-byte datagrams as fast as the playback graph decodes it,
// keeping a few seconds of the stream ahead of the decoded audio: the source's queue then
// never runs dry (it would wait for a refill to half its limit) and never fills up (it would
// drop packets), so the graph's own speed is what shows.
#pragma once

#include "DatagramSender.h"
#include "MpegTimeline.h"
#include "TimedOutput.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class StreamFeeder {
public:
    StreamFeeder(const std::vector<uint8_t>& file, DatagramSender& sender, TimedOutput& output)
        : file(file), timeline(file), sender(sender), output(output) {}
    ~StreamFeeder() { StopAnnouncing(); }
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    bool Valid() const { return !timeline.Empty(); }
    double Duration() const { return timeline.Duration(); }

    // Sends the first datagram every 300 ms from another thread until StopAnnouncing: the
    // plug-in opens its socket some time after Play was called, and only the datagram that
    // reveals the stream is kept before the graph runs.
    void StartAnnouncing();
    void StopAnnouncing();

    // Sends the rest of the file, keeping aheadSeconds of it ahead of the decoded audio.
    // False when the graph decodes slower than real time over StallSeconds: an ahead below
    // half the queue's limit, or audio the plug-in did not write, leaves the source waiting
    // for a refill that never comes.
    bool Feed(double aheadSeconds);

    long long Sent() const { return sent; }
    long long Failed() const { return failed; }

private:
    void SendAt(size_t offset);

    static constexpr size_t PacketSize = 1024;
    // The shortest gap between two datagrams: a burst longer than the socket's receive buffer
    // holds would be lost before the filter's worker sees it.
    static constexpr double MinGapSeconds = 20e-6;
    static constexpr double StallSeconds = 5.0;

    const std::vector<uint8_t>& file;
    MpegTimeline timeline;
    DatagramSender& sender;
    TimedOutput& output;
    std::thread announcer;
    std::atomic<bool> announcing{false};
    long long sent = 0;
    long long failed = 0;
};
