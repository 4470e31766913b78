// One use of Winsock: started as the owner is made, cleaned up as it goes, so every
// successful WSAStartup is matched.
#pragma once

#include <winsock2.h>

class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        if (started)
            WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;

    bool Started() const { return started; }

private:
    bool started = false;
};
