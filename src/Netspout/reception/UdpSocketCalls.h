// The receiver's socket operations, one step each, so a failure points at its step. Each
// answers 0 or the platform's socket error number.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "IpAddress.h"

// family: AF_INET or AF_INET6.
int CreateUdpSocket(SOCKET* created, int family = AF_INET);
// An AF_INET6 socket takes IPv6 datagrams only, never IPv4-mapped ones: a reception is of
// one family, and the platforms differ in their default.
int TakeIpv6Only(SOCKET s);
int SetReceiveBufferSize(SOCKET s, int bytes);
// Multicast: several receivers on one machine may listen on the same port.
int AllowAddressReuse(SOCKET s);
// Unicast: no other socket may bind the port while this one holds it, nor take it over.
int ClaimAddressExclusively(SOCKET s);
// Binds every local interface; port is taken modulo 65536.
int BindAnyAddress(SOCKET s, int port);
// Binds one local address (network order) only.
int BindLocalAddress(SOCKET s, u_long address, int port);
// An AF_INET6 socket's bind: address of IpFamily::None binds every interface (::), an IPv6
// address (its zone as the scope) binds that one.
int BindIpv6Address(SOCKET s, const IpAddress& address, int port);
// Makes the socket non-blocking and has event signalled whenever a datagram may be waiting.
int SignalDatagrams(SOCKET s, HANDLE event);
// What ReceiveDatagram answers instead of a length.
constexpr int NoDatagram = -1;   // none is waiting, or the socket fails
constexpr int LostDatagram = -2; // one datagram was lost (too big for the buffer); try again
// Takes one waiting datagram without blocking: its length, NoDatagram or LostDatagram.
// sender: the sender's address (of either family, an IPv6 one with its scope as the zone);
// senderPort (when given) its port in host order.
int ReceiveDatagram(SOCKET s, char* buffer, int size, IpAddress* sender,
                    u_short* senderPort = nullptr);
// A socket address's IP address and port (host order); IpFamily::None for another family.
IpAddress AddressOfSocketAddress(const sockaddr* address, u_short* port);
// Blocks until a datagram may be waiting, stop or wake is signalled, or timeoutMs have passed
// (-1: no limit). A stop that is already signalled wins; a failed wait answers Stop, so no
// caller spins on it.
enum class Wakeup { Datagram, Stop, Nudge, Timeout };
Wakeup WaitForDatagramFor(HANDLE datagramEvent, HANDLE stop, HANDLE wake, long timeoutMs);

// The result of a socket call that answers 0 or SOCKET_ERROR: 0 or the socket error number.
inline int SocketError(int status) {
    return status == SOCKET_ERROR ? WSAGetLastError() : 0;
}
// A socket error number (0: none) as an HRESULT.
inline HRESULT SocketResult(int error) {
    return error ? HRESULT_FROM_WIN32(error) : S_OK;
}
