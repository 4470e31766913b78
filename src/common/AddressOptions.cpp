// The address options. Every scan stops at the terminator; nothing is written past the buffers
// the header names.
#include "AddressOptions.h"

#include <cstdio>
#include <cstring>

namespace AddressOptions {

namespace {

const char scheme[] = "udp://";
constexpr std::size_t schemeLength = sizeof scheme - 1;
const char interfaceName[] = "iface";
const char latencyName[] = "latency";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of text up to the terminator, or limit when text is at least that long.
std::size_t BoundedLength(const char* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n] != '\0')
        ++n;
    return n;
}

bool ParseInterfacePair(const char* pair, std::size_t length, QueryParts* parts) {
    const char* equals = static_cast<const char*>(std::memchr(pair, '=', length));
    if (!equals)
        return false;
    std::size_t nameLength = static_cast<std::size_t>(equals - pair);
    if (nameLength != sizeof interfaceName - 1 ||
        std::memcmp(pair, interfaceName, nameLength) != 0 || parts->hasInterface)
        return false;
    InterfaceChoice choice;
    const std::size_t valueLength = length - nameLength - 1;
    // An empty value is no choice in a query (the reception options take "" for routed).
    if (valueLength == 0 || !ParseInterfaceText(equals + 1, valueLength, &choice))
        return false;
    parts->hasInterface = true;
    parts->chosen = choice;
    parts->interfaceAddress = choice.address.V4Value();
    return true;
}

// An adapter's name: printable, and none of the characters that the query, the zone or a
// bracketed address use.
bool IsNameText(const char* text, std::size_t length) {
    if (length == 0 || length >= interfaceTextSize)
        return false;
    bool digitsOnly = true;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f || c == '&' || c == '=' || c == '%' || c == '[' || c == ']' ||
            c == '?' || c == '/')
            return false;
        digitsOnly = digitsOnly && IsDigit(text[i]);
    }
    return !digitsOnly;
}

// A text that can only mean an IPv6 address: its reader's verdict is final.
bool LooksLikeIpv6(const char* text, std::size_t length) {
    return length > 0 && (text[0] == '[' || std::memchr(text, ':', length) != nullptr);
}

bool ParseLatencyPair(const char* pair, std::size_t length, QueryParts* parts) {
    constexpr std::size_t nameLength = sizeof latencyName - 1;
    if (length <= nameLength + 1 || std::memcmp(pair, latencyName, nameLength) != 0 ||
        pair[nameLength] != '=' || parts->hasLatency)
        return false;
    // Five digits hold every value in range; more (leading zeros included) are refused.
    const std::size_t digits = length - nameLength - 1;
    if (digits > 5)
        return false;
    int value = 0;
    for (std::size_t i = nameLength + 1; i < length; ++i) {
        if (!IsDigit(pair[i]))
            return false;
        value = value * 10 + (pair[i] - '0');
    }
    if (value < Contract::minLatencyMs || value > Contract::maxLatencyMs)
        return false;
    parts->hasLatency = true;
    parts->latencyMs = value;
    return true;
}

const char programName[] = "program";
constexpr int maxProgram = 65535;

bool ParseProgramPair(const char* pair, std::size_t length, QueryParts* parts) {
    const std::size_t nameLength = sizeof programName - 1;
    if (length <= nameLength + 1 || std::memcmp(pair, programName, nameLength) != 0 ||
        pair[nameLength] != '=' || parts->hasProgram)
        return false;
    const char* digits = pair + nameLength + 1;
    const std::size_t count = length - nameLength - 1;
    if (count > 5 || digits[0] == '0')
        return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsDigit(digits[i]))
            return false;
        value = value * 10 + (digits[i] - '0');
    }
    if (value > maxProgram)
        return false;
    parts->hasProgram = true;
    parts->program = value;
    return true;
}

} // namespace

bool ParseDottedQuad(const char* text, std::size_t length, std::uint32_t* value) {
    IpAddress address;
    if (!text || !ParseHost(text, length, &address, nullptr) || address.family != IpFamily::V4)
        return false;
    *value = address.V4Value();
    return true;
}

void FormatDottedQuad(std::uint32_t value, char* text) {
    std::size_t used = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned part = (value >> shift) & 0xffu;
        char digits[3];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + part % 10);
            part /= 10;
        } while (part != 0);
        while (n > 0)
            text[used++] = digits[--n];
        if (shift > 0)
            text[used++] = '.';
    }
    text[used] = '\0';
}

bool IsMulticast(std::uint32_t address) {
    return (address >> 28) == 0xeu;
}

bool IsUnicastHost(std::uint32_t address) {
    return address != 0 && (address >> 28) < 0xeu;
}

bool ParseInterfaceText(const char* text, std::size_t length, InterfaceChoice* choice) {
    if (!text || !choice)
        return false;
    InterfaceChoice found;
    IpAddress address;
    if (length == 0) {
        found.kind = InterfaceChoice::Routed;
    } else if (ParseHost(text, length, &address, nullptr)) {
        if (address.V4Value() == 0 && address.family == IpFamily::V4) {
            found.kind = InterfaceChoice::Routed;
        } else if (!IsUnicastHost(address)) {
            return false;
        } else {
            found.kind = InterfaceChoice::Address;
            found.address = address;
        }
    } else if (ParseInterfaceIndex(text, length, &found.index)) {
        found.kind = InterfaceChoice::Index;
    } else if (!LooksLikeIpv6(text, length) && !std::memchr(text, '.', length) &&
               IsNameText(text, length)) {
        found.kind = InterfaceChoice::Name;
        std::memcpy(found.name, text, length);
        found.name[length] = '\0';
    } else {
        return false;
    }
    *choice = found;
    return true;
}

void FormatInterfaceChoice(const InterfaceChoice& choice, char* text) {
    text[0] = '\0';
    if (choice.kind == InterfaceChoice::Address) {
        FormatIp(choice.address, text, interfaceTextSize);
    } else if (choice.kind == InterfaceChoice::Index) {
        std::snprintf(text, interfaceTextSize, "%lu", static_cast<unsigned long>(choice.index));
    } else if (choice.kind == InterfaceChoice::Name) {
        std::snprintf(text, interfaceTextSize, "%s", choice.name);
    }
}

bool ParseServerText(const char* text, ServerParts* parts, const char** fault) {
    const char* ignored = "";
    const char*& why = fault ? *fault : ignored;
    why = "";
    if (!text || !parts)
        return false;
    std::size_t length = BoundedLength(text, serverSize);
    if (length >= serverSize)
        return false;
    const char* at = static_cast<const char*>(std::memchr(text, '@', length));
    if (!at) {
        IpAddress host;
        HostFault hostFault = HostFault::None;
        const bool isHost = ParseHost(text, length, &host, &hostFault);
        if (!isHost && LooksLikeIpv6(text, length)) {
            why = HostFaultText(hostFault);
            return false;
        }
        std::memcpy(parts->server, text, length + 1);
        parts->numeric = isHost;
        parts->host = isHost ? host : IpAddress();
        parts->address = parts->host.V4Value();
        parts->hasSource = false;
        parts->source = 0;
        parts->sourceHost = IpAddress();
        return true;
    }
    std::size_t sourceLength = static_cast<std::size_t>(at - text);
    const char* group = at + 1;
    std::size_t groupLength = length - sourceLength - 1;
    IpAddress source;
    IpAddress groupAddress;
    HostFault hostFault = HostFault::None;
    if (!ParseHost(text, sourceLength, &source, &hostFault) ||
        !ParseHost(group, groupLength, &groupAddress, &hostFault)) {
        // A malformed IPv4 part keeps the sentence it always had (the caller's).
        if (LooksLikeIpv6(text, sourceLength) || LooksLikeIpv6(group, groupLength))
            why = HostFaultText(hostFault);
        return false;
    }
    if (source.family != groupAddress.family) {
        why = "the source and the group are of different families";
        return false;
    }
    if (!IsUnicastHost(source) || !IsMulticast(groupAddress))
        return false;
    std::memcpy(parts->server, group, groupLength + 1);
    parts->numeric = true;
    parts->host = groupAddress;
    parts->address = groupAddress.V4Value();
    parts->hasSource = true;
    parts->sourceHost = source;
    parts->source = source.V4Value();
    return true;
}

bool ParseQuery(const char* address, QueryParts* parts) {
    if (!address || !parts || std::strncmp(address, scheme, schemeLength) != 0)
        return false;
    QueryParts found = {};
    const char* slash = std::strchr(address + schemeLength, '/');
    const char* query = slash ? std::strchr(slash + 1, '?') : nullptr;
    if (query) {
        const char* pair = query + 1;
        while (*pair != '\0') {
            const char* end = std::strchr(pair, '&');
            std::size_t length = end ? static_cast<std::size_t>(end - pair) : std::strlen(pair);
            if (!ParseInterfacePair(pair, length, &found) &&
                !ParseLatencyPair(pair, length, &found) && !ParseProgramPair(pair, length, &found))
                return false;
            if (!end)
                break;
            pair = end + 1;
            if (*pair == '\0') // a trailing '&' is an empty pair
                return false;
        }
    }
    *parts = found;
    return true;
}

void CanonicalHosts(const char* address, char* text, std::size_t size) {
    if (!text || size == 0)
        return;
    text[0] = '\0';
    if (!address)
        return;
    std::size_t used = 0;
    auto put = [&](const char* part, std::size_t length) {
        for (std::size_t i = 0; i < length && used + 1 < size; ++i)
            text[used++] = part[i];
        text[used] = '\0';
    };
    const bool udp = std::strncmp(address, scheme, schemeLength) == 0;
    const char* at = address;
    if (udp) {
        put(address, schemeLength);
        at += schemeLength;
    }
    // The server part ends at the first '/' outside brackets; the rest is copied as it is.
    while (udp && *at != '\0' && *at != '/') {
        const char* close = *at == '[' ? std::strchr(at, ']') : nullptr;
        IpAddress host;
        if (close && ParseHost(at, static_cast<std::size_t>(close - at) + 1, &host, nullptr)) {
            char canonical[hostTextSize];
            put(canonical, FormatHost(host, canonical, sizeof canonical));
            at = close + 1;
        } else {
            put(at, 1);
            ++at;
        }
    }
    put(at, std::strlen(at));
}

} // namespace AddressOptions
