// The caster's UDP socket, set up in small steps so that a failure names its step.
#pragma once

#include <winsock2.h>

#include <UniqueSocket.h>

#include <string>

class DatagramSender {
public:
    // Each step answers false and fills error on failure. The destination comes first: its
    // family (IPv4, or IPv6 for a host in brackets or with colons) is the socket's; a socket
    // created before it is IPv4.
    bool SetDestination(const std::string& host, int port, std::string& error);
    bool Create(std::string& error);
    bool SetMulticastTtl(int ttl, std::string& error);
    // An address of the destination's family (the source of every datagram, and the group's
    // interface); for IPv6 also an interface index alone.
    bool BindToInterface(const std::string& address, std::string& error);

    bool IsMulticast() const { return multicast; }
    bool Send(const void* data, int length);

private:
    bool BindToInterface6(const std::string& address, std::string& error);

    UniqueSocket sock;
    sockaddr_storage destination = {};
    int destinationLength = 0;
    bool multicast = false;
};
