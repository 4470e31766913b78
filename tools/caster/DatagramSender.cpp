#include "DatagramSender.h"

#include <mswsock.h>
#include <ws2tcpip.h>

namespace {

std::string SocketError(const char* step) {
    return std::string(step) + " failed (socket error " + std::to_string(WSAGetLastError()) + ")";
}

bool ResolveIpv4(const std::string& host, in_addr& address) {
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return true;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

} // namespace

bool DatagramSender::Create(std::string& error) {
    sock = UniqueSocket(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!sock) {
        error = SocketError("socket");
        return false;
    }
    // Windows answers the next sendto with WSAECONNRESET after a datagram came back as port
    // unreachable (no listener yet, or a listener restarting). A sender to a live stream does
    // not care: switched off. Where the switch is missing, Send tries once more instead.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(sock.Get(), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
    return true;
}

bool DatagramSender::SetMulticastTtl(int ttl, std::string& error) {
    // Looped back so that a player on this machine hears the group too.
    int loop = 1;
    if (setsockopt(sock.Get(), IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char*>(&ttl),
                   sizeof ttl) != 0 ||
        setsockopt(sock.Get(), IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<char*>(&loop),
                   sizeof loop) != 0) {
        error = SocketError("setting the multicast TTL");
        return false;
    }
    return true;
}

bool DatagramSender::BindToInterface(const std::string& address, std::string& error) {
    in_addr local = {};
    if (inet_pton(AF_INET, address.c_str(), &local) != 1) {
        error = "--interface must be a dotted IPv4 address, not " + address;
        return false;
    }
    // Binding makes the address the source of unicast datagrams too; the multicast interface
    // option picks the interface for the group.
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr = local;
    if (bind(sock.Get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
        error = SocketError(("binding to " + address).c_str());
        return false;
    }
    if (setsockopt(sock.Get(), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<char*>(&local),
                   sizeof local) != 0) {
        error = SocketError("setting the multicast interface");
        return false;
    }
    return true;
}

bool DatagramSender::SetDestination(const std::string& host, int port, std::string& error) {
    in_addr address = {};
    if (!ResolveIpv4(host, address)) {
        error = "cannot resolve " + host + " to an IPv4 address";
        return false;
    }
    destination.sin_family = AF_INET;
    destination.sin_addr = address;
    destination.sin_port = htons(static_cast<u_short>(port));
    unsigned long value = ntohl(address.s_addr);
    multicast = value >= 0xe0000000UL && value <= 0xefffffffUL;
    return true;
}

bool DatagramSender::Send(const void* data, int length) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int sent =
            sendto(sock.Get(), static_cast<const char*>(data), length, 0,
                   reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
        if (sent == length)
            return true;
        // The reset reports an earlier datagram, not this one: this one goes again.
        if (sent != SOCKET_ERROR || WSAGetLastError() != WSAECONNRESET)
            return false;
    }
    return false;
}
