// The caster's UDP socket, set up in small steps so that a failure names its step.
#pragma once

#include <winsock2.h>

#include <UniqueSocket.h>

#include <string>

class DatagramSender {
public:
    // Each step answers false and fills error on failure.
    bool Create(std::string& error);
    bool SetMulticastTtl(int ttl, std::string& error);
    bool BindToInterface(const std::string& address, std::string& error);
    bool SetDestination(const std::string& host, int port, std::string& error);

    bool IsMulticast() const { return multicast; }
    bool Send(const void* data, int length);

private:
    UniqueSocket sock;
    sockaddr_in destination = {};
    bool multicast = false;
};
