/*
 * Counts how often a port occurs among the bound UDP ports, and repeats that count until enough
 * sockets share the port or time runs out.
 */
#include "SocketCount.h"

#include "support.h"

#include <algorithm>
#include <vector>

int CountUdpSockets(int port) {
    const std::vector<int> ports = test::BoundUdpPorts();
    return static_cast<int>(std::count(ports.begin(), ports.end(), port));
}

int WaitForUdpSockets(int port, int count, int timeoutMs) {
    int seen = 0;
    test::WaitFor(
        [&] {
            seen = CountUdpSockets(port);
            return seen >= count;
        },
        timeoutMs);
    // On a timeout this is below count, so callers must compare.
    return seen;
}
