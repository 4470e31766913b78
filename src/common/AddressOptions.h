// The optional parts of a reception's address: a source in the server text ("S@G", a
// source-specific join) and the query of a udp:// address ("?iface=A.B.C.D", the local
// interface to join on). Plain C++ on byte strings, buildable and testable without Windows.
// IPv4 values are in host byte order (a.b.c.d is a << 24 | b << 16 | c << 8 | d); addresses of
// either family are IpAddress values (framing/IpAddress.h), IPv6 ones written in brackets in a
// server text ("[2001:db8::7]@[ff3e::8000:1]", bare text is read too).
#pragma once

#include "ContractValues.h"
#include "IpAddress.h"
#include "PcmChannels.h"
#include "PcmFormatText.h"

#include <cstddef>
#include <cstdint>

namespace AddressOptions {

// The server text buffers of the reception: at most 259 characters and the terminator.
inline constexpr std::size_t serverSize = Contract::serverTextSize;
// "255.255.255.255" and the terminator.
inline constexpr std::size_t dottedSize = 16;

// The text of an interface: an IPv6 address with its zone, or an adapter's name, and the
// terminator.
inline constexpr std::size_t interfaceTextSize = 64;

struct ServerParts {
    char server[serverSize]; // the group (with a source) or the server text as given
    bool numeric;            // server is an address of either family (always, with a source)
    std::uint32_t address;   // an IPv4 server's value; 0 when it is none or IPv6
    bool hasSource;
    std::uint32_t source; // an IPv4 source's value
    IpAddress host;       // the server's address of either family (IpFamily::None: none)
    IpAddress sourceHost; // the source's, with hasSource
};

// The local interface a reception joins on (or, unicast, takes datagrams on): the one the
// platform routes to, one of the machine's addresses (either family, whichever the server's
// is), an adapter's interface index, or an adapter's name (the page's and GetAdaptersAddresses'
// friendly name).
struct InterfaceChoice {
    enum Kind { Routed, Address, Index, Name };
    Kind kind = Routed;
    IpAddress address;
    std::uint32_t index = 0;
    char name[interfaceTextSize] = "";
};

struct QueryParts {
    bool hasInterface;
    std::uint32_t interfaceAddress; // an IPv4 address's value; 0: routed, or another kind
    bool hasLatency;
    int latencyMs; // the jitter reserve to gather before playing, in Contract's latency range
    bool hasProgram;
    int program;            // a transport stream's program_number, 1 to 65535
    InterfaceChoice chosen; // with hasInterface: the interface, of every kind
    bool hasFormat;
    PcmFormat format; // the PCM format of a dynamic RTP payload type ("L24/48000/2")
    bool hasChannels;
    PcmChannelChoice channels; // the PCM channels that play, from 1 ("3,4"; "5": mono)
};

// Exactly four decimal parts of one to three digits, each at most 255, separated by single
// dots; nothing else (no signs, spaces, hex, octal or short forms). length: the text's length.
bool ParseDottedQuad(const char* text, std::size_t length, std::uint32_t* value);
// value as "a.b.c.d" into text (dottedSize bytes).
void FormatDottedQuad(std::uint32_t value, char* text);

bool IsMulticast(std::uint32_t address);
// An address a datagram can come from or a local interface can have: neither 0.0.0.0, nor a
// multicast group, nor the reserved range above it (which holds the broadcast address).
bool IsUnicastHost(std::uint32_t address);

// Splits "[S.S.S.S@]server" and reads its addresses. Without '@' the whole text is the server,
// taken whatever it holds (numeric tells whether it is an address; the reception's own rules
// judge it) and hasSource is false, except that a text that begins with '[' or holds a ':'
// must be IPv6 (ParseHost). With '@' the source must be a unicast host and the server a
// multicast group of the same family; answers false for any other text with '@', for null
// and for text of serverSize characters or more. fault (may be null): why it was refused, ""
// when the text has the wrong shape as a whole.
bool ParseServerText(const char* text, ServerParts* parts, const char** fault = nullptr);

// An interface's text as the query's "iface=" and the reception options give it: 0.0.0.0 or
// "" (routed), an address that IsUnicastHost accepts (IPv6 in brackets or bare, a zone as
// ParseHost reads it), a decimal interface index from 1 (no leading zero), or an adapter's name
// (printable, without '&', '=', '%', '[' or ']', not all digits).
bool ParseInterfaceText(const char* text, std::size_t length, InterfaceChoice* choice);
// The choice as ParseInterfaceText reads it back into text (interfaceTextSize bytes): "" for
// routed, an address bare (RFC 5952), an index in decimal, a name as given.
void FormatInterfaceChoice(const InterfaceChoice& choice, char* text);

// What ParseQuery found wrong in a query, for DescribeQueryFault.
struct QueryFault {
    enum Kind { None, UnknownName, NoValue, EmptyPair, GivenTwice, BadValue };
    Kind kind = None;
    int option = -1;            // the option's row (GivenTwice, BadValue), -1 for none
    const char* pair = nullptr; // the pair as written in the address
    std::size_t pairLength = 0;
};

// The options of a whole udp:// address. They begin at the first '?' after the ':' or '/' that
// closes the server (so "udp://G:P?..." and "udp://G:P/?..." hold the same options); without a
// '?' there are none and the address is server and port alone. The query is name=value pairs
// separated by '&'; the names are "iface" with an interface text (ParseInterfaceText),
// "latency" with a decimal number of milliseconds in Contract's latency range, "program"
// with a decimal program number from 1 to 65535 (numbers without sign or leading zero), and
// "format" with the PCM format of a dynamic RTP payload type (ParsePcmFormat), and "channels"
// with the PCM channels that play, "N" (mono) or "N,M" (two different ones), from 1 to
// MaxPcmChannels. Answers
// false for an unknown name, a pair without '=', an empty pair, a name given twice, or a malformed
// value, and then tells which in fault (when not null); an empty query
// ("/?") has no options.
bool ParseQuery(const char* address, QueryParts* parts, QueryFault* fault = nullptr);

// The sentence for fault into text (size bytes, always terminated): the option that is wrong,
// what it takes, and every option there is ("the option "latency=50" is wrong: latency takes
// 200 to 6000 ms; options: iface=ADAPTER, latency=200-6000, program=1-65535,
// format=L24/48000/2, channels=N,M"). The longest sentence fits a refusal (ReceptionRefusalSize): a
// pair is shown to its 24th character.
void DescribeQueryFault(const QueryFault& fault, char* text, std::size_t size);

// address as a title shows it (size bytes, cut to fit and always terminated): each bracketed
// IPv6 host before the first '/' after the scheme in its canonical text (FormatHost: RFC 5952),
// everything else as written; a bracket that holds no address stays as it is.
void CanonicalHosts(const char* address, char* text, std::size_t size);

} // namespace AddressOptions
