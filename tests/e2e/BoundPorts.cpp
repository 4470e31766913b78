#include "BoundPorts.h"

#include "support.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

bool IsUdpPortBound(int port) {
    const std::vector<int> ports = test::BoundUdpPorts();
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

int UdpSocketsOn(int port) {
    const std::vector<int> ports = test::BoundUdpPorts();
    return static_cast<int>(std::count(ports.begin(), ports.end(), port));
}

bool IsGroupJoined(const char* group) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (sscanf(group, "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
        return false;
    // Groups are listed as the address's four bytes read as a little-endian number.
    char wanted[16];
    snprintf(wanted, sizeof wanted, "\t%02X%02X%02X%02X", d, c, b, a);
    return test::ReadTextFile("Z:\\proc\\net\\igmp").find(wanted) != std::string::npos;
}

bool WaitForListener(int port, const char* group, int timeoutMs) {
    return test::WaitFor([&] { return IsUdpPortBound(port) && (!group || IsGroupJoined(group)); },
                         timeoutMs);
}

bool WaitForUdpPort(int port, int timeoutMs) {
    return test::WaitFor([&] { return IsUdpPortBound(port); }, timeoutMs);
}
