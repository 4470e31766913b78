// Whether some process of the namespace has a UDP socket bound to a port: read from the
// kernel's socket table through Wine's Z: drive, so a test can start a sender exactly when
// the player has begun to listen.
#pragma once

bool IsUdpPortBound(int port);
// How many UDP sockets of the namespace are bound to the port (a shared port has several).
int UdpSocketsOn(int port);
// Polls until the port is bound or timeoutMs have passed.
bool WaitForUdpPort(int port, int timeoutMs);

// Whether some socket of the namespace has joined the multicast group (dotted text), from the
// kernel's membership table. The plug-in binds before it joins: a sender that starts between
// the two loses the stream's first datagrams.
bool IsGroupJoined(const char* group);
// Polls until the port is bound and, for a group, the group joined.
bool WaitForListener(int port, const char* group, int timeoutMs);
