// A second sender on the air beside the stream under test: sends its datagrams in turn, one
// every intervalMs, from a thread, starting over at the end, until it is destroyed.
#pragma once

#include "support.h"

#include "SourcedSender.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class DatagramLoop {
public:
    // source: the local address to send from (through a SourcedSender), or null for any.
    DatagramLoop(const char* address, int port, std::vector<std::vector<uint8_t>> datagrams,
                 int intervalMs, const char* source = nullptr);
    ~DatagramLoop();
    DatagramLoop(const DatagramLoop&) = delete;
    DatagramLoop& operator=(const DatagramLoop&) = delete;

    int Sent() const { return sent; }

private:
    std::string address;
    int port;
    std::vector<std::vector<uint8_t>> datagrams;
    int intervalMs;
    test::UdpSender sender;
    std::unique_ptr<SourcedSender> sourced;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread thread;
};
