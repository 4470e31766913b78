// How many sockets of the namespace are bound to a UDP port, read from the kernel's socket
// table through Wine's Z: drive: a sender can wait until every listener of a group is there.
#pragma once

int CountUdpSockets(int port);
// Polls until at least count sockets are bound to the port or timeoutMs have passed; answers
// the last count seen.
int WaitForUdpSockets(int port, int count, int timeoutMs);
