// Datagrams put back in order on a simulated jittery link: ffmpeg's transport stream in
// datagrams of seven packets, each held 0 to 150 ms (seeded) so that neighbours overtake each
// other, taken by the order tick by tick as the receive worker takes them, and demultiplexed:
// from the datagram after the one that named the audio stream on, the file that was muxed
// comes out as it does in order.
#include "DatagramOrder.h"
#include "TsDemux.h"
#include "support/TsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Arrival {
    std::uint32_t at;
    Bytes bytes;
};

// The stream cut in datagrams of size bytes sent every spacingMs, each arriving up to
// maxDelayMs later.
std::vector<Arrival> Jittered(const Bytes& stream, int size, int spacingMs, int maxDelayMs,
                              unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, maxDelayMs);
    std::vector<Arrival> arrivals;
    for (std::size_t at = 0, i = 0; at < stream.size(); at += size, ++i) {
        const std::size_t n = std::min<std::size_t>(size, stream.size() - at);
        arrivals.push_back({static_cast<std::uint32_t>(1000 + i * spacingMs + delay(random)),
                            Bytes(stream.begin() + at, stream.begin() + at + n)});
    }
    std::stable_sort(arrivals.begin(), arrivals.end(),
                     [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    return arrivals;
}

struct Outcome {
    Bytes audio;    // the demultiplexed stream
    long reordered; // datagrams the arrivals had out of order
};

Outcome Play(const std::vector<Arrival>& arrivals, std::uint32_t holdMs) {
    DatagramOrder order;
    order.SetHoldMs(holdMs);
    TsDemux demux;
    Outcome o = {{}, 0};
    std::size_t next = 0;
    const std::uint32_t end = arrivals.back().at + 2 * holdMs;
    for (std::uint32_t now = 0; now <= end; ++now) {
        for (; next < arrivals.size() && arrivals[next].at == now; ++next) {
            const Bytes& b = arrivals[next].bytes;
            order.Push(ReadDatagram(b.data(), static_cast<int>(b.size())),
                       DatagramOrdering::ByContinuity, 1, now);
        }
        OrderedDatagram d;
        while (order.Next(now, &d)) {
            // Until the demux has named the audio stream the datagrams go on as they came.
            const bool named = demux.State() == TsState::Playing;
            demux.Push(d.datagram.data, d.datagram.length);
            if (named)
                o.audio.insert(o.audio.end(), demux.Output(),
                               demux.Output() + demux.OutputLength());
        }
        order.SetTransportPid(demux.State() == TsState::Playing ? demux.AudioPid() : -1);
    }
    o.reordered = order.Counts().reordered;
    EXPECT_TRUE(order.Counts().counted);
    EXPECT_FALSE(order.Counts().hasJitter);
    return o;
}

TEST(DatagramOrder, TransportStreamThroughJitterComesOutWhole) {
    const Bytes stream = ReadFixture("mp3.ts");
    const Outcome inOrder = Play(Jittered(stream, 1316, 55, 0, 0), 500);
    ASSERT_GT(inOrder.audio.size(), stream.size() / 2);
    EXPECT_EQ(inOrder.reordered, 0);
    // Datagrams 55 ms apart (a stream of 192 kbit/s), each held up to 150 ms: a datagram
    // overtakes up to two others, as far as the counter's sixteen values tell them apart.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        const Outcome o = Play(Jittered(stream, 1316, 55, 150, seed), 500);
        EXPECT_GT(o.reordered, 5);
        // The stream as in order, from at most four datagrams after its start (those that
        // overtook the one with the tables went on as they came).
        const std::size_t start = 4 * 1316;
        ASSERT_GE(o.audio.size(), inOrder.audio.size() - start);
        const std::size_t tail = inOrder.audio.size() - start;
        EXPECT_TRUE(std::equal(o.audio.end() - tail, o.audio.end(), inOrder.audio.end() - tail));
    }
}

} // namespace
