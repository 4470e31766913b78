// Whether some process of the namespace has a UDP socket bound to a port: read from the
// kernel's socket table through Wine's Z: drive, so a test can start a sender exactly when
// the player has begun to listen.
#pragma once

bool IsUdpPortBound(int port);
// Polls until the port is bound or timeoutMs have passed.
bool WaitForUdpPort(int port, int timeoutMs);
