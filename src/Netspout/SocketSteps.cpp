// Socket steps of the receiver.
#include "SocketSteps.h"

namespace {

int Result(int status) {
    return status == SOCKET_ERROR ? WSAGetLastError() : 0;
}

int SetIntOption(SOCKET s, int level, int option, int value) {
    return Result(
        setsockopt(s, level, option, reinterpret_cast<const char*>(&value), sizeof(value)));
}

} // namespace

int CreateUdpSocket(SOCKET* created) {
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return WSAGetLastError();
    *created = s;
    return 0;
}

int SetReceiveBufferSize(SOCKET s, int bytes) {
    return SetIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

// Several receivers on one machine may listen on the same port.
int AllowAddressReuse(SOCKET s) {
    return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
}

// Bind to any address, then join: binding to the group address fails on Windows.
int BindAnyAddress(SOCKET s, int port) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
    return Result(bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)));
}

int JoinGroup(SOCKET s, const ip_mreq& membership) {
    return Result(setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                             reinterpret_cast<const char*>(&membership), sizeof(membership)));
}

int LeaveGroup(SOCKET s, const ip_mreq& membership) {
    return Result(setsockopt(s, IPPROTO_IP, IP_DROP_MEMBERSHIP,
                             reinterpret_cast<const char*>(&membership), sizeof(membership)));
}

int CloseSocket(SOCKET s) {
    return Result(closesocket(s));
}

int ReceiveDatagram(SOCKET s, char* buffer, int size, u_long* sender) {
    sockaddr_in from = {};
    int fromLength = sizeof(from);
    const int n = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n == SOCKET_ERROR)
        return -1;
    *sender = from.sin_addr.s_addr;
    return n;
}
