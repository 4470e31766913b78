// Sends an MPEG audio fixture as 1024-byte datagrams from a thread, the way a caster would,
// but in step with the plug-in's Play so that the source queues the stream from its start:
// the first datagram (with the first frame header) is repeated until the stream has been
// detected (seen as the host's Open), the rest follows paced once the graph runs (seen as
// SetInfo), and the stream starts over at its end until the sender is destroyed.
#pragma once

#include "support.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class StreamSender {
public:
    struct Gates {
        std::function<bool()> detected; // stop repeating the first datagram
        std::function<bool()> running;  // send the rest
    };

    StreamSender(const char* group, int port, const std::string& fixture, int bytesPerSecond,
                 double speed, Gates gates);
    ~StreamSender();
    StreamSender(const StreamSender&) = delete;
    StreamSender& operator=(const StreamSender&) = delete;

    bool HasStream() const { return !datagrams.empty(); }
    // Datagrams sent after the first one's repetitions.
    int Sent() const { return sent; }

private:
    void Run();
    bool Wait(const std::function<bool()>& gate, bool repeatFirst);

    std::string group;
    int port;
    std::vector<std::vector<uint8_t>> datagrams;
    int bytesPerSecond;
    double speed;
    Gates gates;
    test::UdpSender sender;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread thread;
};
