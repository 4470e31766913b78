#include "SourcedSender.h"

#include <cstring>

SourcedSender::SourcedSender(const char* source) : source(inet_addr(source)) {
    // IPPROTO_RAW: the datagram carries its own IP header.
    sock = socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
    if (sock == INVALID_SOCKET)
        return;
    DWORD on = 1;
    setsockopt(sock, IPPROTO_IP, IP_HDRINCL, reinterpret_cast<char*>(&on), sizeof on);
}

SourcedSender::~SourcedSender() {
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

bool SourcedSender::Send(const char* address, int port, const std::vector<uint8_t>& data) {
    constexpr size_t ipHeader = 20, udpHeader = 8;
    std::vector<uint8_t> packet(ipHeader + udpHeader + data.size());
    const u_long to = inet_addr(address);
    const u_short total = htons(static_cast<u_short>(packet.size()));
    const u_short udpLength = htons(static_cast<u_short>(udpHeader + data.size()));
    const u_short from = htons(sourcePort), toPort = htons(static_cast<u_short>(port));
    uint8_t* ip = packet.data();
    ip[0] = 0x45; // version 4, five words of header
    std::memcpy(ip + 2, &total, 2);
    ip[8] = 64; // time to live
    ip[9] = IPPROTO_UDP;
    // Identification and header checksum stay zero: the kernel fills them in.
    std::memcpy(ip + 12, &source, 4);
    std::memcpy(ip + 16, &to, 4);
    uint8_t* udp = ip + ipHeader;
    std::memcpy(udp, &from, 2);
    std::memcpy(udp + 2, &toPort, 2);
    std::memcpy(udp + 4, &udpLength, 2);
    // A zero UDP checksum means none was computed, which IPv4 allows.
    if (!data.empty())
        std::memcpy(udp + udpHeader, data.data(), data.size());
    sockaddr_in destination = {};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = to;
    return sendto(sock, reinterpret_cast<const char*>(packet.data()),
                  static_cast<int>(packet.size()), 0, reinterpret_cast<sockaddr*>(&destination),
                  sizeof destination) == static_cast<int>(packet.size());
}
