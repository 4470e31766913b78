// What one reception listens to: the server text (a server, or "S@G" for a source-specific
// group) read once into its addresses, the port, the local interface, the watchdog's seconds,
// the latency, the transport stream's program, the PCM format named for a dynamic payload
// type and the PCM channels that play, and for a stream that a session description names, the
// framing it binds and the session's name. Plain C++, so the filter's setters, the reception and
// the tests share one reading of the text. IPv4 values are in host byte order; the addresses of
// either family are IpAddress values.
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
    // The same for a source of either family (IpFamily::None: none); it must be the group's.
    bool SetSource(const IpAddress& source);
    void SetPort(int value) { port = value; }
    void SetInterface(std::uint32_t address);
    void SetInterface(const AddressOptions::InterfaceChoice& choice) { interfaceChoice = choice; }
    void SetWatchdogSeconds(int seconds) { watchdogSeconds = seconds; }
    // The queue's refill mark in milliseconds; 0 for the default.
    void SetLatencyMs(int ms) { latencyMs = ms; }
    // A transport stream's program to play; 0 for the first with MPEG audio.
    void SetProgram(int number) { program = number; }
    // The PCM format of a dynamic RTP payload type ("?format="); null for none.
    void NamePcmFormat(const PcmFormat* format);
    // The PCM channels that play ("?channels="); {} for the default.
    void SetPcmChannels(const PcmChannelChoice& choice) { pcmChannels = choice; }
    // The framing a session description names and the session's name (UTF-8, cut to fit);
    // {} and "" for a stream that no description names.
    void SetDescription(DescribedFraming framing, const char* name);

    // The text as given, terminator included.
    const char* ServerText() const { return serverText; }
    // The server part as given, for the sentences that name it: the group of "S@G", or the
    // whole text.
    const char* Server() const { return parts.server; }
    // The server part is an address (four decimal parts, or IPv6 text), and not
    // 255.255.255.255, which is no server. Names are not resolved.
    bool HasServerAddress() const { return hasServerAddress; }
    // The server's address: a multicast group, a unicast server (the only sender taken), or
    // 0.0.0.0 for any sender; 0 without HasServerAddress.
    std::uint32_t ServerAddress() const { return hasServerAddress ? parts.address : 0; }
    // The server's address of either family (IpFamily::None without HasServerAddress).
    IpAddress ServerHost() const { return hasServerAddress ? parts.host : IpAddress(); }
    bool IsV6() const { return hasServerAddress && parts.host.IsV6(); }
    // The server is a multicast group (224.0.0.0/4, ff00::/8).
    bool IsGroup() const { return hasServerAddress && IsMulticast(parts.host); }
    // The source of "S@G", 0 for none (or an IPv6 one).
    std::uint32_t Source() const { return parts.hasSource ? parts.source : 0; }
    // The source of either family, IpFamily::None for none.
    IpAddress SourceHost() const { return parts.hasSource ? parts.sourceHost : IpAddress(); }
    int Port() const { return port; }
    // The interface as an IPv4 address, 0 for routed or a choice of another kind.
    std::uint32_t Interface() const;
    const AddressOptions::InterfaceChoice& ChosenInterface() const { return interfaceChoice; }
    int WatchdogSeconds() const { return watchdogSeconds; }
    int LatencyMs() const { return latencyMs; }
    int Program() const { return program; }
    // The format named, null for none.
    const PcmFormat* NamedPcmFormat() const { return hasNamedPcm ? &namedPcm : nullptr; }
    const PcmChannelChoice& PcmChannels() const { return pcmChannels; }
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
    AddressOptions::InterfaceChoice interfaceChoice;
    int watchdogSeconds = defaultWatchdogSeconds;
    int latencyMs = 0;
    int program = 0;
    bool hasNamedPcm = false;
    PcmFormat namedPcm;
    PcmChannelChoice pcmChannels;
    DescribedFraming framing;
    char sessionName[sessionNameSize] = {};
};
