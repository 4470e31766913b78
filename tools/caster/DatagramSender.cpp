#include "DatagramSender.h"

#include <mswsock.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string SocketError(const char* step) {
    return std::string(step) + " failed (socket error " + std::to_string(WSAGetLastError()) + ")";
}

// An IPv6 host is written in brackets in an address ("[ff15::1]"); the caster takes it bare
// too.
std::string WithoutBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// IPv4 first (a name resolves to its IPv4 address as it always did), then IPv6.
bool Resolve(const std::string& host, sockaddr_storage& address, int& length) {
    const std::string bare = WithoutBrackets(host);
    for (int family : {AF_INET, AF_INET6}) {
        addrinfo hints = {};
        hints.ai_family = family;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(bare.c_str(), nullptr, &hints, &found) != 0 || !found)
            continue;
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        length = static_cast<int>(found->ai_addrlen);
        freeaddrinfo(found);
        return true;
    }
    return false;
}

// The interface index of the adapter that has address, 0 for none.
unsigned long IndexOfAddress(const in6_addr& address) {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    if (GetAdaptersAddresses(AF_INET6, 0, nullptr, first, &size) != NO_ERROR)
        return 0;
    for (auto* adapter = first; adapter; adapter = adapter->Next)
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(unicast->Address.lpSockaddr);
            if (in6->sin6_family == AF_INET6 &&
                std::memcmp(&in6->sin6_addr, &address, sizeof address) == 0)
                return adapter->Ipv6IfIndex ? adapter->Ipv6IfIndex : adapter->IfIndex;
        }
    return 0;
}

} // namespace

bool DatagramSender::Create(std::string& error) {
    // Without a destination yet: IPv4, as the caster always was.
    const int family = destination.ss_family == AF_INET6 ? AF_INET6 : AF_INET;
    sock = UniqueSocket(socket(family, SOCK_DGRAM, IPPROTO_UDP));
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
    const bool v6 = destination.ss_family == AF_INET6;
    const int level = v6 ? IPPROTO_IPV6 : IPPROTO_IP;
    if (setsockopt(sock.Get(), level, v6 ? IPV6_MULTICAST_HOPS : IP_MULTICAST_TTL,
                   reinterpret_cast<char*>(&ttl), sizeof ttl) != 0 ||
        setsockopt(sock.Get(), level, v6 ? IPV6_MULTICAST_LOOP : IP_MULTICAST_LOOP,
                   reinterpret_cast<char*>(&loop), sizeof loop) != 0) {
        error = SocketError("setting the multicast TTL");
        return false;
    }
    return true;
}

bool DatagramSender::BindToInterface6(const std::string& address, std::string& error) {
    const std::string bare = WithoutBrackets(address);
    char* end = nullptr;
    unsigned long index = std::strtoul(bare.c_str(), &end, 10);
    if (bare.empty() || *end != '\0') {
        sockaddr_in6 bound = {};
        bound.sin6_family = AF_INET6;
        if (inet_pton(AF_INET6, bare.c_str(), &bound.sin6_addr) != 1) {
            error = "--interface must be an IPv6 address or an interface index, not " + address;
            return false;
        }
        if (bind(sock.Get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
            error = SocketError(("binding to " + address).c_str());
            return false;
        }
        index = IndexOfAddress(bound.sin6_addr);
        if (index == 0) {
            error = "no adapter has the address " + address;
            return false;
        }
    }
    DWORD value = index;
    if (setsockopt(sock.Get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<char*>(&value),
                   sizeof value) != 0) {
        error = SocketError("setting the multicast interface");
        return false;
    }
    return true;
}

bool DatagramSender::BindToInterface(const std::string& address, std::string& error) {
    if (destination.ss_family == AF_INET6)
        return BindToInterface6(address, error);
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
    if (!Resolve(host, destination, destinationLength)) {
        error = "cannot resolve " + host + " to an IPv4 or IPv6 address";
        return false;
    }
    if (destination.ss_family == AF_INET6) {
        auto& to = reinterpret_cast<sockaddr_in6&>(destination);
        to.sin6_port = htons(static_cast<u_short>(port));
        multicast = to.sin6_addr.s6_addr[0] == 0xff;
        return true;
    }
    auto& to = reinterpret_cast<sockaddr_in&>(destination);
    to.sin_port = htons(static_cast<u_short>(port));
    unsigned long value = ntohl(to.sin_addr.s_addr);
    multicast = value >= 0xe0000000UL && value <= 0xefffffffUL;
    return true;
}

bool DatagramSender::Send(const void* data, int length) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int sent = sendto(sock.Get(), static_cast<const char*>(data), length, 0,
                                reinterpret_cast<const sockaddr*>(&destination), destinationLength);
        if (sent == length)
            return true;
        // The reset reports an earlier datagram, not this one: this one goes again.
        if (sent != SOCKET_ERROR || WSAGetLastError() != WSAECONNRESET)
            return false;
    }
    return false;
}
