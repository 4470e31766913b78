// The receiver's UDP socket calls.
#include "UdpSocketCalls.h"

namespace {

int SetIntOption(SOCKET s, int level, int option, int value) {
    return SocketError(
        setsockopt(s, level, option, reinterpret_cast<const char*>(&value), sizeof(value)));
}

} // namespace

int CreateUdpSocket(SOCKET* created, int family) {
    SOCKET s = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return WSAGetLastError();
    *created = s;
    return 0;
}

int TakeIpv6Only(SOCKET s) {
    return SetIntOption(s, IPPROTO_IPV6, IPV6_V6ONLY, 1);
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

int BindIpv6Address(SOCKET s, const IpAddress& address, int port) {
    sockaddr_in6 local = {};
    local.sin6_family = AF_INET6;
    if (address.IsV6()) {
        memcpy(&local.sin6_addr, address.bytes, sizeof address.bytes);
        local.sin6_scope_id = address.zone;
    }
    local.sin6_port = htons(static_cast<u_short>(port & 0xFFFF));
    return SocketError(bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)));
}

int SignalDatagrams(SOCKET s, HANDLE event) {
    return SocketError(WSAEventSelect(s, event, FD_READ));
}

IpAddress AddressOfSocketAddress(const sockaddr* address, u_short* port) {
    IpAddress found;
    u_short foundPort = 0;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        found = IpAddress::V4(ntohl(in->sin_addr.s_addr));
        foundPort = ntohs(in->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        found.family = IpFamily::V6;
        memcpy(found.bytes, &in6->sin6_addr, sizeof found.bytes);
        // The scope names the link only where the address is link-local; elsewhere it is the
        // platform's detail, and an address is one host whatever it says.
        found.zone = IsLinkScoped(found) ? in6->sin6_scope_id : 0;
        foundPort = ntohs(in6->sin6_port);
    }
    if (port)
        *port = foundPort;
    return found;
}

int ReceiveDatagram(SOCKET s, char* buffer, int size, IpAddress* sender, u_short* senderPort) {
    sockaddr_storage from = {};
    int fromLength = sizeof(from);
    const int n = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n == SOCKET_ERROR) {
        // A lost datagram leaves the next one waiting, and the datagram notice may not come
        // again for it: the caller receives again at once. A port-unreachable report of an
        // earlier send counts the same way.
        const int error = WSAGetLastError();
        return error == WSAEMSGSIZE || error == WSAECONNRESET ? LostDatagram : NoDatagram;
    }
    *sender = AddressOfSocketAddress(reinterpret_cast<const sockaddr*>(&from), senderPort);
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
