// Receiving a datagram together with the interface it arrived on (IP_PKTINFO, or
// IPV6_PKTINFO for an IPv6 socket, through WSARecvMsg), so that a reception joined on several
// adapters can tell which one carries the stream. Where the platform has neither, it receives as
// recvfrom does and names no interface.
#pragma once

#include <winsock2.h>
#include <mswsock.h>

#include "IpAddress.h"

class ArrivalInterfaceReceiver {
public:
    // Asks s for the arrival interface of every datagram; false when the platform cannot say
    // (Receive then answers index 0). family: the socket's, AF_INET or AF_INET6.
    bool Enable(SOCKET s, int family = AF_INET);
    // As ReceiveDatagram (UdpSocketCalls.h), senderPort included; interfaceIndex: the arrival
    // adapter's interface index, 0 when unknown.
    int Receive(SOCKET s, char* buffer, int size, IpAddress* sender, u_short* senderPort,
                unsigned long* interfaceIndex);

private:
    LPFN_WSARECVMSG recvMsg = nullptr;
};
