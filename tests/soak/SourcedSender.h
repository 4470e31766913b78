// Sends UDP datagrams from a chosen local source address, each built by hand (IPv4 and UDP
// headers) on a raw socket: under Wine a UDP socket bound to 127.0.0.2 still sends from
// 127.0.0.1, so a second sender on loopback cannot be made otherwise.
#pragma once

#include "support.h"

#include <cstdint>
#include <vector>

class SourcedSender {
public:
    explicit SourcedSender(const char* source);
    ~SourcedSender();
    SourcedSender(const SourcedSender&) = delete;
    SourcedSender& operator=(const SourcedSender&) = delete;

    bool IsOpen() const { return sock != INVALID_SOCKET; }
    bool Send(const char* address, int port, const std::vector<uint8_t>& data);

private:
    SOCKET sock = INVALID_SOCKET;
    u_long source;
    u_short sourcePort = 40000;
};
