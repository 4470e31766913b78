// The optional parts of a reception's address: a source in the server text ("S@G", a
// source-specific join) and the query of a udp:// address ("?iface=A.B.C.D", the local
// interface to join on). Plain C++ on byte strings, buildable and testable without Windows.
// Addresses are IPv4 values in host byte order (a.b.c.d is a << 24 | b << 16 | c << 8 | d).
#pragma once

#include "ContractValues.h"

#include <cstddef>
#include <cstdint>

namespace AddressOptions {

// The server text buffers of the reception: at most 259 characters and the terminator.
inline constexpr std::size_t serverSize = Contract::serverTextSize;
// "255.255.255.255" and the terminator.
inline constexpr std::size_t dottedSize = 16;

struct ServerParts {
    char server[serverSize]; // the group (with a source) or the server text as given
    bool numeric;            // server is a dotted quad (always, with a source)
    std::uint32_t address;   // its value; 0 when it is none
    bool hasSource;
    std::uint32_t source;
};

struct QueryParts {
    bool hasInterface;
    std::uint32_t interfaceAddress; // 0: the interface the platform routes the group to
    bool hasLatency;
    int latencyMs; // the jitter reserve to gather before playing, in Contract's latency range
    bool hasProgram;
    int program; // a transport stream's program_number, 1 to 65535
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
// taken whatever it holds (numeric tells whether it is a dotted quad; the reception's own
// rules judge it) and hasSource is false. With '@' the source must be a unicast host and the
// server a multicast group, both as dotted quads; answers false for any other text with '@',
// for null and for text of serverSize characters or more.
bool ParseServerText(const char* text, ServerParts* parts);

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
// separated by '&'; the names are "iface" with a dotted quad that IsUnicastHost accepts, or
// 0.0.0.0, "latency" with a decimal number of milliseconds in Contract's latency range, and
// "program" with a decimal program number from 1 to 65535 (numbers without sign or leading
// zero). Answers false for an unknown name, a pair without '=', an empty pair, a name given
// twice, or a malformed value, and then tells which in fault (when not null); an empty query
// ("/?") has no options.
bool ParseQuery(const char* address, QueryParts* parts, QueryFault* fault = nullptr);

// The sentence for fault into text (size bytes, always terminated): the option that is wrong,
// what it takes, and every option there is ("the option "latency=50" is wrong: latency takes
// 200 to 6000 ms; options: iface=A.B.C.D, latency=200-6000, program=1-65535"). The longest
// sentence fits a refusal (ReceptionRefusalSize): a pair is shown to its 24th character.
void DescribeQueryFault(const QueryFault& fault, char* text, std::size_t size);

} // namespace AddressOptions
