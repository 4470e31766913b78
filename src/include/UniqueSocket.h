// Owner of a Winsock socket, in the idiom of the kernel handles' owners. Apart from Handles.h
// so that modules without Winsock do not include it.
#pragma once

#include <winsock2.h>

#include "Handles.h"

struct SocketTraits {
    using Handle = SOCKET;
    static SOCKET Invalid() { return INVALID_SOCKET; }
    static void Close(SOCKET s) { closesocket(s); }
};

using UniqueSocket = UniqueOwner<SocketTraits>;
