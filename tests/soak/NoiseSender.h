// Random datagrams for the receiver and the decoder to survive: sizes 0 to 1500 bytes, random
// bytes with many 0xFF 0xFx pairs (the first bits of a frame header), sent from a thread in
// bursts, a burst a millisecond, until count have gone.
#pragma once

#include "support.h"

#include <atomic>
#include <cstdint>
#include <thread>

class NoiseSender {
public:
    NoiseSender(const char* address, int port, int count, int perBurst, uint32_t seed);
    ~NoiseSender();
    NoiseSender(const NoiseSender&) = delete;
    NoiseSender& operator=(const NoiseSender&) = delete;

    bool Done() const { return done; }
    int Sent() const { return sent; }

private:
    void Run(int count, int perBurst, uint32_t seed);

    std::string address;
    int port;
    test::UdpSender sender;
    std::atomic<bool> stop{false}, done{false};
    std::atomic<int> sent{0};
    std::thread thread;
};
