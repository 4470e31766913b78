// The receiver's socket operations, one step each, so a failure points at its step. Each
// answers 0 or the platform's socket error number.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

int CreateUdpSocket(SOCKET* created);
int SetReceiveBufferSize(SOCKET s, int bytes);
int AllowAddressReuse(SOCKET s);
// Binds every local interface; port is taken modulo 65536.
int BindAnyAddress(SOCKET s, int port);
int JoinGroup(SOCKET s, const ip_mreq& membership);
int LeaveGroup(SOCKET s, const ip_mreq& membership);
int CloseSocket(SOCKET s);
// Blocks until a datagram arrives; its length, or -1 (error, oversized datagram, closed
// socket). sender: the sender's IPv4 address in network order.
int ReceiveDatagram(SOCKET s, char* buffer, int size, u_long* sender);
