// The caster's command line.
#pragma once

#include <string>

struct CasterOptions {
    double speed = 1.0;
    bool loop = false;
    int ttl = 1;
    std::string interfaceAddress; // empty: the system's choice
    int packetSize = 1024;
    bool quiet = false;
    std::string file;
    std::string host;
    int port = 0;
};

// Largest datagram the receiving filter takes whole.
inline constexpr int MaxPacketSize = 1024;

// Fills options from argv; on failure error holds the message for the user.
bool ParseCasterOptions(int argc, char** argv, CasterOptions& options, std::string& error);

// Splits "udp://host:port/" or "host:port" into host and port.
bool ParseDestination(const std::string& text, std::string& host, int& port);

const char* CasterUsage();
