// The receiver's UDP socket calls.
#include "UdpSocketCalls.h"

namespace {

int SetIntOption(SOCKET s, int level, int option, int value) {
    return SocketError(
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

int AllowAddressReuse(SOCKET s) {
    return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
}

// Windows lets a socket with SO_REUSEADDR bind over a port that another holds, unless the
// holder asked for exclusive use.
int ClaimAddressExclusively(SOCKET s) {
    return SetIntOption(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
}

// Bind to any address, then join: binding to the group address fails on Windows.
int BindAnyAddress(SOCKET s, int port) {
    return BindLocalAddress(s, htonl(INADDR_ANY), port);
}

int BindLocalAddress(SOCKET s, u_long address, int port) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
    return SocketError(bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)));
}

int SignalDatagrams(SOCKET s, HANDLE event) {
    return SocketError(WSAEventSelect(s, event, FD_READ));
}

int ReceiveDatagram(SOCKET s, char* buffer, int size, u_long* sender, u_short* senderPort) {
    sockaddr_in from = {};
    int fromLength = sizeof(from);
    const int n = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n == SOCKET_ERROR) {
        // A lost datagram leaves the next one waiting, and the datagram notice may not come
        // again for it: the caller receives again at once. A port-unreachable report of an
        // earlier send counts the same way.
        const int error = WSAGetLastError();
        return error == WSAEMSGSIZE || error == WSAECONNRESET ? LostDatagram : NoDatagram;
    }
    *sender = from.sin_addr.s_addr;
    if (senderPort)
        *senderPort = ntohs(from.sin_port);
    return n;
}

Wakeup WaitForDatagramFor(HANDLE datagramEvent, HANDLE stop, HANDLE wake, long timeoutMs) {
    // Stop first: with several signalled the wait names the lowest index.
    const WSAEVENT events[3] = {stop, wake, datagramEvent};
    const DWORD limit = timeoutMs < 0 ? WSA_INFINITE : static_cast<DWORD>(timeoutMs);
    const DWORD woken = WSAWaitForMultipleEvents(3, events, FALSE, limit, FALSE);
    if (woken == WSA_WAIT_TIMEOUT)
        return Wakeup::Timeout;
    if (woken == WSA_WAIT_EVENT_0 + 1)
        return Wakeup::Nudge;
    if (woken != WSA_WAIT_EVENT_0 + 2)
        return Wakeup::Stop;
    // Reset before the next receive: a datagram that arrives after it signals again, because
    // every receive re-arms the notice.
    WSAResetEvent(datagramEvent);
    return Wakeup::Datagram;
}
