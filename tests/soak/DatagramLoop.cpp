#include "DatagramLoop.h"

DatagramLoop::DatagramLoop(const char* address, int port,
                           std::vector<std::vector<uint8_t>> datagrams, int intervalMs,
                           const char* source)
    : address(address), port(port), datagrams(std::move(datagrams)), intervalMs(intervalMs),
      sender(source) {
    if (this->datagrams.empty())
        return;
    thread = std::thread([this] {
        for (size_t next = 0; !stop; next = (next + 1) % this->datagrams.size()) {
            if (sender.Send(this->address.c_str(), this->port, this->datagrams[next]))
                ++sent;
            Sleep(this->intervalMs);
        }
    });
}

DatagramLoop::~DatagramLoop() {
    stop = true;
    if (thread.joinable())
        thread.join();
}
