// The caster's command line.
#pragma once

#include <ContractValues.h>

#include <string>

// Largest datagram the caster sends: one packet of the receiving filter, which cuts larger
// datagrams into packets of this size.
inline constexpr int MaxPacketSize = Contract::sampleSize;

struct CasterOptions {
    double speed = 1.0;
    // The sender's clock this many parts per million fast (negative: slow).
    int ratePpm = 0;
    // Each datagram late by a random 0 to jitterMs milliseconds, never before the one sent
    // ahead of it.
    int jitterMs = 0;
    bool loop = false;
    int ttl = 1;
    std::string interfaceAddress; // empty: the system's choice
    int packetSize = MaxPacketSize;
    bool quiet = false;
    std::string file;
    std::string host;
    int port = 0;
    bool help = false; // --help or -h: print CasterHelp() and exit
};

// Fills options from argv; on failure error holds the message for the user.
bool ParseCasterOptions(int argc, char** argv, CasterOptions& options, std::string& error);

// Splits "udp://host:port/" or "host:port" into host and port.
bool ParseDestination(const std::string& text, std::string& host, int& port);

// The usage line and the arguments, for a command line refused.
std::string CasterUsage();
// The usage and every option, one line each.
std::string CasterHelp();
