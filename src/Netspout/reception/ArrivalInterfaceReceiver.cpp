#include "ArrivalInterfaceReceiver.h"

#include <ws2tcpip.h>

#include "UdpSocketCalls.h"

bool ArrivalInterfaceReceiver::Enable(SOCKET s, int family) {
    recvMsg = nullptr;
    const DWORD on = 1;
    const int level = family == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
    const int option = family == AF_INET6 ? IPV6_PKTINFO : IP_PKTINFO;
    if (setsockopt(s, level, option, reinterpret_cast<const char*>(&on), sizeof on) == SOCKET_ERROR)
        return false;
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG found = nullptr;
    DWORD bytes = 0;
    if (WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &found, sizeof found,
                 &bytes, nullptr, nullptr) == SOCKET_ERROR ||
        !found)
        return false;
    recvMsg = found;
    return true;
}

int ArrivalInterfaceReceiver::Receive(SOCKET s, char* buffer, int size, IpAddress* sender,
                                      u_short* senderPort, unsigned long* interfaceIndex) {
    *interfaceIndex = 0;
    if (!recvMsg)
        return ReceiveDatagram(s, buffer, size, sender, senderPort);
    sockaddr_storage from = {};
    WSABUF data = {static_cast<ULONG>(size), buffer};
    // Room for IN_PKTINFO or IN6_PKTINFO and whatever else the stack adds; a cut control part loses
    // only the interface, never the datagram.
    alignas(WSACMSGHDR) char control[128];
    WSAMSG message = {};
    message.name = reinterpret_cast<sockaddr*>(&from);
    message.namelen = sizeof from;
    message.lpBuffers = &data;
    message.dwBufferCount = 1;
    message.Control.buf = control;
    message.Control.len = sizeof control;
    DWORD received = 0;
    if (recvMsg(s, &message, &received, nullptr, nullptr) == SOCKET_ERROR) {
        // As ReceiveDatagram: a lost datagram leaves the next one waiting.
        const int error = WSAGetLastError();
        return error == WSAEMSGSIZE || error == WSAECONNRESET ? LostDatagram : NoDatagram;
    }
    if (message.dwFlags & MSG_TRUNC)
        return LostDatagram;
    for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header;
         header = WSA_CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info;
            memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
            *interfaceIndex = info.ipi_ifindex;
        } else if (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_PKTINFO) {
            IN6_PKTINFO info;
            memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
            *interfaceIndex = info.ipi6_ifindex;
        }
    }
    *sender = AddressOfSocketAddress(reinterpret_cast<const sockaddr*>(&from), senderPort);
    return static_cast<int>(received);
}
