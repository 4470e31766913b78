/*
 * Sends reproducible pseudo-random datagrams from a thread that runs until count is reached or the
 * destructor sets stop.
 */
#include "NoiseSender.h"

#include <random>
#include <vector>

NoiseSender::NoiseSender(const char* address, int port, int count, int perBurst, uint32_t seed)
    : address(address), port(port) {
    thread = std::thread([=] { Run(count, perBurst, seed); });
}

NoiseSender::~NoiseSender() {
    stop = true;
    if (thread.joinable())
        thread.join();
}

void NoiseSender::Run(int count, int perBurst, uint32_t seed) {
    // The same seed gives the same sizes and bytes on each run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(0, 1500), byte(0, 255), nibble(0, 15);
    std::vector<uint8_t> datagram;
    for (int i = 0; i < count && !stop; ++i) {
        datagram.resize(static_cast<size_t>(size(random)));
        for (size_t k = 0; k < datagram.size(); ++k) {
            // One byte in eight starts a sync pair, so most datagrams hold several.
            if (k + 1 < datagram.size() && byte(random) < 32) {
                datagram[k] = 0xFF;
                // ++k skips the pair's second byte, which the k + 1 test keeps inside the
                // datagram.
                datagram[++k] = static_cast<uint8_t>(0xF0 | nibble(random));
            } else {
                datagram[k] = static_cast<uint8_t>(byte(random));
            }
        }
        if (sender.Send(address.c_str(), port, datagram.data(), static_cast<int>(datagram.size())))
            ++sent;
        // perBurst must not be 0; at 20 the pause follows datagrams 20, 40 and so on.
        if ((i + 1) % perBurst == 0)
            Sleep(1);
    }
    done = true;
}
