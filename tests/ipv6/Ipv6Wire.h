// The IPv6 side of scripts/in-taps6 as the tests use it: the devices' interface indexes, a
// sender of datagrams from one of the namespace's addresses out of one device, and what the
// kernel's tables show of the listeners (ports bound by IPv6 sockets, groups joined).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ipv6_test {

// d0 carries fd00::1 and fd00::2 and the groups' route; d1 carries fd01::1.
inline constexpr char firstDevice[] = "d0";
inline constexpr char secondDevice[] = "d1";
// The interface index of device (from in-taps6's environment), 0 outside it.
unsigned long DeviceIndex(const char* device);

// A UDP socket bound to source (an address of the namespace, port 0: any) that sends
// multicast out of the device with interface index outIndex (0: as routed).
class Sender6 {
public:
    Sender6(const char* source, unsigned long outIndex);
    ~Sender6();
    Sender6(const Sender6&) = delete;
    Sender6& operator=(const Sender6&) = delete;
    bool IsReady() const { return ready; }
    u_short Port() const { return port; }
    bool Send(const char* destination, int destinationPort, const std::vector<uint8_t>& data);

private:
    SOCKET sock = INVALID_SOCKET;
    bool ready = false;
    u_short port = 0;
};

// Some socket of the namespace has bound port with an IPv6 address (/proc/net/udp6).
bool IsUdp6PortBound(int port);
// Some socket of the namespace has joined group (IPv6 text) on device (/proc/net/igmp6; a
// null device: on any).
bool IsGroup6Joined(const char* group, const char* device = nullptr);
// Polls until port is bound and, for a group, it is joined.
bool WaitForListener6(int port, const char* group, int timeoutMs);

} // namespace ipv6_test
