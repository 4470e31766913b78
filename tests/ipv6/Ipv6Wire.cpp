#include "Ipv6Wire.h"

#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ipv6_test {

unsigned long DeviceIndex(const char* device) {
    const char* name = std::strcmp(device, firstDevice) == 0 ? "LUMAPLAY_TAPS6_D0_INDEX"
                                                             : "LUMAPLAY_TAPS6_D1_INDEX";
    const char* value = std::getenv(name);
    return value ? std::strtoul(value, nullptr, 10) : 0;
}

Sender6::Sender6(const char* source, unsigned long outIndex) {
    sock = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == INVALID_SOCKET)
        return;
    sockaddr_in6 local = {};
    local.sin6_family = AF_INET6;
    if (inet_pton(AF_INET6, source, &local.sin6_addr) != 1 ||
        bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return;
    int length = sizeof local;
    getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin6_port);
    DWORD index = outIndex;
    int hops = 1;
    ready =
        (outIndex == 0 || setsockopt(sock, IPPROTO_IPV6, IPV6_MULTICAST_IF,
                                     reinterpret_cast<const char*>(&index), sizeof index) == 0) &&
        setsockopt(sock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, reinterpret_cast<const char*>(&hops),
                   sizeof hops) == 0;
}

Sender6::~Sender6() {
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

bool Sender6::Send(const char* destination, int destinationPort, const std::vector<uint8_t>& data) {
    sockaddr_in6 to = {};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<u_short>(destinationPort));
    if (!ready || inet_pton(AF_INET6, destination, &to.sin6_addr) != 1)
        return false;
    return sendto(sock, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                  0, reinterpret_cast<sockaddr*>(&to), sizeof to) == static_cast<int>(data.size());
}

bool IsUdp6PortBound(int port) {
    const std::string text = test::ReadTextFile("Z:\\proc\\net\\udp6");
    // After the heading, lines read "  sl: LOCALADDR:PORT REMOTE:PORT ...", in hexadecimal.
    size_t line = text.find('\n');
    while (line != std::string::npos) {
        ++line;
        const size_t end = text.find('\n', line);
        const std::string row = text.substr(line, end == std::string::npos ? end : end - line);
        unsigned slot = 0, localPort = 0;
        char local[33] = "";
        if (sscanf(row.c_str(), " %u: %32[0-9A-Fa-f]:%4x", &slot, local, &localPort) == 3 &&
            static_cast<int>(localPort) == port)
            return true;
        line = end;
    }
    return false;
}

bool IsGroup6Joined(const char* group, const char* device) {
    in6_addr address = {};
    if (inet_pton(AF_INET6, group, &address) != 1)
        return false;
    // Rows read "index device group users flags timer", the group as 32 lower-case hex digits.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", address.s6_addr[i]);
    const std::string text = test::ReadTextFile("Z:\\proc\\net\\igmp6");
    size_t at = 0;
    while ((at = text.find(hex, at)) != std::string::npos) {
        const size_t start = text.rfind('\n', at);
        const std::string row = text.substr(start == std::string::npos ? 0 : start + 1,
                                            at - (start == std::string::npos ? 0 : start + 1));
        if (!device || row.find(std::string(" ") + device + " ") != std::string::npos)
            return true;
        at += 32;
    }
    return false;
}

bool WaitForListener6(int port, const char* group, int timeoutMs) {
    return test::WaitFor([&] { return IsUdp6PortBound(port) && (!group || IsGroup6Joined(group)); },
                         timeoutMs);
}

} // namespace ipv6_test
