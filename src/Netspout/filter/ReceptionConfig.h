// What one reception listens to: the server text (a server, or "S@G" for a source-specific
// group) read once into its addresses, the port, the local interface, the watchdog's seconds,
// the latency and the transport stream's program, and for a stream that a session description
// names, the framing it binds and the session's name. Plain C++, so the filter's setters, the
// reception and the tests share one reading of the text. Addresses are in host byte order.
#pragma once

#include "AddressOptions.h"
#include "ContractValues.h"
#include "DescribedFraming.h"

#include <cstdint>

class ReceptionConfig {
public:
    // The source filter's values before anyone sets them.
    ReceptionConfig();

    // Takes text as the new server text: false (nothing changed) for text that does not fit
    // or that has a malformed "S@" part. A server without '@' is taken whatever it holds and
    // judged when the reception opens (HasServerAddress).
    bool SetServerText(const char* text);
    // Replaces the source of the server text (0: none). False (nothing changed) for a source
    // that is no unicast host, or a source given to a server that is no multicast group.
    bool SetSource(std::uint32_t source);
    void SetPort(int value) { port = value; }
    void SetInterface(std::uint32_t address) { interfaceAddress = address; }
    void SetWatchdogSeconds(int seconds) { watchdogSeconds = seconds; }
    // The queue's refill mark in milliseconds; 0 for the default.
    void SetLatencyMs(int ms) { latencyMs = ms; }
    // A transport stream's program to play; 0 for the first with MPEG audio.
    void SetProgram(int number) { program = number; }
    // The framing a session description names and the session's name (UTF-8, cut to fit);
    // {} and "" for a stream that no description names.
    void SetDescription(DescribedFraming framing, const char* name);

    // The text as given, terminator included.
    const char* ServerText() const { return serverText; }
    // The server part as given, for the sentences that name it: the group of "S@G", or the
    // whole text.
    const char* Server() const { return parts.server; }
    // The server part is four decimal parts (AddressOptions::ParseDottedQuad), and not
    // 255.255.255.255, which is no server. Names are not resolved.
    bool HasServerAddress() const { return hasServerAddress; }
    // The server's address: a multicast group, a unicast server (the only sender taken), or
    // 0.0.0.0 for any sender; 0 without HasServerAddress.
    std::uint32_t ServerAddress() const { return hasServerAddress ? parts.address : 0; }
    // The server is a multicast group (224.0.0.0 to 239.255.255.255).
    bool IsGroup() const { return hasServerAddress && AddressOptions::IsMulticast(parts.address); }
    // The source of "S@G", 0 for none.
    std::uint32_t Source() const { return parts.hasSource ? parts.source : 0; }
    int Port() const { return port; }
    std::uint32_t Interface() const { return interfaceAddress; }
    int WatchdogSeconds() const { return watchdogSeconds; }
    int LatencyMs() const { return latencyMs; }
    int Program() const { return program; }
    DescribedFraming Framing() const { return framing; }
    const char* SessionName() const { return sessionName; }

    static constexpr int defaultWatchdogSeconds = 10;
    // A session's name kept, terminator included.
    static constexpr int sessionNameSize = 256;

private:
    char serverText[AddressOptions::serverSize];
    AddressOptions::ServerParts parts;
    bool hasServerAddress = false;
    int port = Contract::defaultPort;
    std::uint32_t interfaceAddress = 0;
    int watchdogSeconds = defaultWatchdogSeconds;
    int latencyMs = 0;
    int program = 0;
    DescribedFraming framing;
    char sessionName[sessionNameSize] = {};
};
