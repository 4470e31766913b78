/*
 * Resends a fixed list of datagrams from a background thread that the constructor starts and the
 * destructor stops and joins.
 */
#include "DatagramLoop.h"

DatagramLoop::DatagramLoop(const char* address, int port,
                           std::vector<std::vector<uint8_t>> datagrams, int intervalMs,
                           const char* source)
    : address(address), port(port), datagrams(std::move(datagrams)), intervalMs(intervalMs),
      sourced(source ? new SourcedSender(source) : nullptr) {
    // An empty list would make the modulo below divide by zero; without a thread Sent() stays 0.
    if (this->datagrams.empty() || (sourced && !sourced->IsOpen()))
        return;
    thread = std::thread([this] {
        for (size_t next = 0; !stop; next = (next + 1) % this->datagrams.size()) {
            const std::vector<uint8_t>& datagram = this->datagrams[next];
            const char* to = this->address.c_str();
            if (sourced ? sourced->Send(to, this->port, datagram)
                        : sender.Send(to, this->port, datagram))
                ++sent;
            Sleep(this->intervalMs);
        }
    });
}

DatagramLoop::~DatagramLoop() {
    // The thread may be in Sleep, so the join can take a whole intervalMs.
    stop = true;
    if (thread.joinable())
        thread.join();
}
