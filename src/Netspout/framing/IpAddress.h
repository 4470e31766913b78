// An IP address of either family as the reception carries it (16 bytes in network order and,
// for IPv6, the zone that scopes a link-local address), its text as a host is written in an
// address or a server text ("192.0.2.1", "[ff15::1]", "fe80::1%2", "[fe80::1%252]"), and the
// RFC 5952 text that every status and title prints. Our own reading and writing, not the
// platform's, so that every platform prints an address alike. Plain C++ on bytes.
#pragma once

#include <cstddef>
#include <cstdint>

enum class IpFamily : std::uint8_t { None, V4, V6 };

struct IpAddress {
    IpFamily family = IpFamily::None;
    // Network order; an IPv4 address in the first four.
    std::uint8_t bytes[16] = {};
    // An IPv6 address's zone (the interface index that scopes it), 0 for none.
    std::uint32_t zone = 0;

    // The IPv4 address of value (host order: a.b.c.d is a << 24 | b << 16 | c << 8 | d).
    static IpAddress V4(std::uint32_t value);
    // The IPv4 value in host order; 0 for an IPv6 address or none.
    std::uint32_t V4Value() const;
    bool IsV6() const { return family == IpFamily::V6; }
    // Family, bytes and zone alike.
    bool operator==(const IpAddress& other) const;
    bool operator!=(const IpAddress& other) const { return !(*this == other); }
    // The same host whatever the zone: a datagram's sender against a configured source.
    bool SameHost(const IpAddress& other) const;
};

// The longest text FormatIp writes: a full IPv6 address with a ten-digit zone, terminator
// included.
inline constexpr std::size_t ipTextSize = 58;
// The longest text FormatHost writes: "[" address "%25" zone "]", terminator included.
inline constexpr std::size_t hostTextSize = ipTextSize + 4;
// The longest text FormatEndpoint writes: "[" address "]:" port, terminator included.
inline constexpr std::size_t endpointTextSize = ipTextSize + 8;

// Multicast: 224.0.0.0/4 or ff00::/8.
bool IsMulticast(const IpAddress& address);
// An address a datagram can come from or a local interface can have: IPv4 as
// AddressOptions::IsUnicastHost; IPv6 neither :: nor multicast.
bool IsUnicastHost(const IpAddress& address);
// The address is meaningful on one link only, so a zone may name that link: fe80::/10, and the
// multicast groups of interface-local and link-local scope (ffx1::, ffx2::).
bool IsLinkScoped(const IpAddress& address);
// The range of source-specific groups: 232.0.0.0/8, ff3x::/32.
bool IsSourceSpecificGroup(const IpAddress& address);

// Why a host text is no address (HostFault::None: it is one).
enum class HostFault {
    None,
    Empty,
    UnclosedBracket,   // "[" without its "]"
    AfterBracket,      // text after the "]"
    NotAnAddress,      // neither a dotted quad nor IPv6 text
    BadZone,           // a zone that is no decimal interface index from 1 to 4294967295
    ZoneNotLinkScoped, // a zone on an address that is not link-local
};
// A sentence without its full stop, for refusals: "the '[' has no closing ']'".
const char* HostFaultText(HostFault fault);

// Reads the length characters of text as one host: a dotted quad (exactly four decimal parts
// of one to three digits, each at most 255), IPv6 text (RFC 4291's forms, an embedded dotted
// quad included, hex digits of either case) in brackets or bare, with an optional zone after
// '%': in brackets RFC 6874's "%25N" (or "%N" where N does not begin with 25), bare "%N". A
// dotted quad is never bracketed, a zone only on a link-scoped address. fault (may be null) tells
// why it is refused; *address is written only on success.
bool ParseHost(const char* text, std::size_t length, IpAddress* address, HostFault* fault);
// A decimal interface index (a zone, or an adapter's index) from 1 to 4294967295, without a
// leading zero or sign.
bool ParseInterfaceIndex(const char* text, std::size_t length, std::uint32_t* index);
// IPv6 text alone, without brackets or zone.
bool ParseIpv6(const char* text, std::size_t length, IpAddress* address);

// RFC 5952 text of address into text (size bytes, cut to fit and always terminated): lower
// case hex without leading zeros, the longest run of two or more zero groups (the first of
// equal ones) as "::", an IPv4-mapped address as "::ffff:a.b.c.d", a zone as "%N"; an IPv4
// address as a dotted quad; "" for none. Answers the length written.
std::size_t FormatIp(const IpAddress& address, char* text, std::size_t size);
// "a.b.c.d:port" or "[v6]:port" (a zone as FormatIp writes it) into text (size bytes, cut to
// fit and always terminated), for statuses.
std::size_t FormatEndpoint(const IpAddress& address, unsigned port, char* text, std::size_t size);
// A host as an address or a server text writes it, read back alike by ParseHost: a dotted quad
// bare, IPv6 in brackets with a zone as "%25N" ("[ff15::1]", "[fe80::1%252]").
std::size_t FormatHost(const IpAddress& address, char* text, std::size_t size);
