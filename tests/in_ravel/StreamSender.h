// Sends an MPEG audio fixture as 1024-byte datagrams from a thread, the way a caster would,
// but in step with the plug-in's Play: paced from its first datagram until the stream has
// been detected (seen as the host's Open), held while the graph is built, on again once the
// graph runs (seen as SetInfo), and starting over at its end until the sender is destroyed.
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
        std::function<bool()> detected; // hold the stream until running
        std::function<bool()> running;  // send the rest
    };

    StreamSender(const char* group, int port, const std::string& fixture, int bytesPerSecond,
                 double speed, Gates gates);
    ~StreamSender();
    StreamSender(const StreamSender&) = delete;
    StreamSender& operator=(const StreamSender&) = delete;

    bool HasStream() const { return !datagrams.empty(); }
    // Datagrams sent.
    int Sent() const { return sent; }

private:
    void Run();
    // The next few datagrams, paced; next moves on past them (round the stream's end).
    void SendBurst(size_t* next);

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
