// The address options. Every scan stops at the terminator; nothing is written past the buffers
// the header names.
#include "AddressOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace AddressOptions {

namespace {

const char scheme[] = "udp://";
constexpr std::size_t schemeLength = sizeof scheme - 1;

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

// One row per option: the parser reads by it and the sentence of a fault names it, so the two
// cannot tell different options or ranges.
struct OptionRow {
    const char* name;
    enum Kind { Number, Interface, Format, Channels } kind;
    int min, max;     // a number's range
    const char* unit; // after a number's range in the sentence
    bool QueryParts::*given;
    int QueryParts::*number;
};

const OptionRow optionRows[] = {
    {"iface", OptionRow::Interface, 0, 0, "", &QueryParts::hasInterface, nullptr},
    {"latency", OptionRow::Number, Contract::minLatencyMs, Contract::maxLatencyMs, " ms",
     &QueryParts::hasLatency, &QueryParts::latencyMs},
    {"program", OptionRow::Number, 1, 65535, "", &QueryParts::hasProgram, &QueryParts::program},
    {"format", OptionRow::Format, MinPcmRate, MaxPcmRate, "", &QueryParts::hasFormat, nullptr},
    {"channels", OptionRow::Channels, 1, MaxPcmChannels, "", &QueryParts::hasChannels, nullptr},
};
constexpr int optionCount = sizeof optionRows / sizeof optionRows[0];

int FindOption(const char* name, std::size_t length) {
    for (int i = 0; i < optionCount; ++i)
        if (std::strlen(optionRows[i].name) == length &&
            std::memcmp(optionRows[i].name, name, length) == 0)
            return i;
    return -1;
}

// Decimal digits without sign or leading zero, at most five (every range above fits in them).
bool ReadNumber(const char* digits, std::size_t count, int min, int max, int* value) {
    if (count == 0 || count > 5 || digits[0] == '0')
        return false;
    int number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsDigit(digits[i]))
            return false;
        number = number * 10 + (digits[i] - '0');
    }
    if (number < min || number > max)
        return false;
    *value = number;
    return true;
}

// "N" or "N,M": one channel, or two different ones, each in the row's range.
bool ReadChannels(const OptionRow& row, const char* value, std::size_t length,
                  PcmChannelChoice* choice) {
    const char* comma = static_cast<const char*>(std::memchr(value, ',', length));
    const std::size_t firstLength = comma ? static_cast<std::size_t>(comma - value) : length;
    PcmChannelChoice read;
    if (!ReadNumber(value, firstLength, row.min, row.max, &read.first))
        return false;
    if (comma &&
        (!ReadNumber(comma + 1, length - firstLength - 1, row.min, row.max, &read.second) ||
         read.second == read.first))
        return false;
    *choice = read;
    return true;
}

bool ReadValue(const OptionRow& row, const char* value, std::size_t length, QueryParts* parts) {
    if (row.kind == OptionRow::Format)
        return ParsePcmFormat(value, length, &parts->format);
    if (row.kind == OptionRow::Channels)
        return ReadChannels(row, value, length, &parts->channels);
    if (row.kind == OptionRow::Interface) {
        // An empty value is no choice in a query (the reception options take "" for routed).
        InterfaceChoice choice;
        if (length == 0 || !ParseInterfaceText(value, length, &choice))
            return false;
        parts->chosen = choice;
        parts->interfaceAddress = choice.address.V4Value();
        return true;
    }
    return ReadNumber(value, length, row.min, row.max, &(parts->*row.number));
}

QueryFault::Kind ReadPair(const char* pair, std::size_t length, QueryParts* parts, int* option) {
    if (length == 0)
        return QueryFault::EmptyPair;
    const char* equals = static_cast<const char*>(std::memchr(pair, '=', length));
    const std::size_t nameLength = equals ? static_cast<std::size_t>(equals - pair) : length;
    *option = FindOption(pair, nameLength);
    if (*option < 0)
        return QueryFault::UnknownName;
    const OptionRow& row = optionRows[*option];
    if (!equals)
        return QueryFault::NoValue;
    if (parts->*row.given)
        return QueryFault::GivenTwice;
    if (!ReadValue(row, equals + 1, length - nameLength - 1, parts))
        return QueryFault::BadValue;
    parts->*row.given = true;
    return QueryFault::None;
}

// Where the options begin: the first '?' after the ':' or '/' that closes the server.
const char* QueryStart(const char* address) {
    const char* closing = address + schemeLength;
    while (*closing != '\0' && *closing != ':' && *closing != '/')
        ++closing;
    return *closing == '\0' ? nullptr : std::strchr(closing, '?');
}

// Appends formatted text at *used, never past size (text is always terminated).
template <typename... Args>
void Append(char* text, std::size_t size, std::size_t* used, const char* format, Args... args) {
    if (*used + 1 >= size)
        return;
    const int n = std::snprintf(text + *used, size - *used, format, args...);
    if (n > 0)
        *used = std::min(size - 1, *used + static_cast<std::size_t>(n));
}

void AppendTakes(const OptionRow& row, char* text, std::size_t size, std::size_t* used) {
    if (row.kind == OptionRow::Interface)
        Append(text, size, used, "%s takes an adapter's address, index or name", row.name);
    else if (row.kind == OptionRow::Format)
        Append(text, size, used,
               "%s takes ENCODING/RATE/CHANNELS (L16, L24, PCMU or PCMA; %d to %d Hz; 1 to %d "
               "channels)",
               row.name, row.min, row.max, MaxPcmChannels);
    else if (row.kind == OptionRow::Channels)
        Append(text, size, used, "%s takes N or N,M, two different channels from %d to %d",
               row.name, row.min, row.max);
    else
        Append(text, size, used, "%s takes %d to %d%s", row.name, row.min, row.max, row.unit);
}

void AppendOptionList(char* text, std::size_t size, std::size_t* used) {
    Append(text, size, used, "; options: ");
    for (int i = 0; i < optionCount; ++i) {
        const OptionRow& row = optionRows[i];
        if (row.kind == OptionRow::Interface)
            Append(text, size, used, "%s%s=ADAPTER", i == 0 ? "" : ", ", row.name);
        else if (row.kind == OptionRow::Format)
            Append(text, size, used, "%s%s=L24/48000/2", i == 0 ? "" : ", ", row.name);
        else if (row.kind == OptionRow::Channels)
            Append(text, size, used, "%s%s=N,M", i == 0 ? "" : ", ", row.name);
        else
            Append(text, size, used, "%s%s=%d-%d", i == 0 ? "" : ", ", row.name, row.min, row.max);
    }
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

bool ParseQuery(const char* address, QueryParts* parts, QueryFault* fault) {
    if (!address || !parts || std::strncmp(address, scheme, schemeLength) != 0)
        return false;
    QueryParts found = {};
    const char* query = QueryStart(address);
    const char* pair = query ? query + 1 : nullptr;
    while (pair && *pair != '\0') {
        const char* end = std::strchr(pair, '&');
        const std::size_t length = end ? static_cast<std::size_t>(end - pair) : std::strlen(pair);
        int option = -1;
        // A trailing '&' leaves an empty pair after it.
        const QueryFault::Kind kind = ReadPair(pair, length, &found, &option);
        if (kind == QueryFault::None && end && end[1] == '\0') {
            if (fault)
                *fault = {QueryFault::EmptyPair, -1, end + 1, 0};
            return false;
        }
        if (kind != QueryFault::None) {
            if (fault)
                *fault = {kind, option, pair, length};
            return false;
        }
        pair = end ? end + 1 : nullptr;
    }
    *parts = found;
    return true;
}

void DescribeQueryFault(const QueryFault& fault, char* text, std::size_t size) {
    if (!text || size == 0)
        return;
    text[0] = '\0';
    std::size_t used = 0;
    // The pair as written, cut so that the list of options always fits a refusal.
    const int shown = static_cast<int>(std::min<std::size_t>(fault.pairLength, 24));
    const char* pair = fault.pair ? fault.pair : "";
    const bool known = fault.option >= 0 && fault.option < optionCount;
    switch (fault.kind) {
    case QueryFault::None:
        return;
    case QueryFault::UnknownName:
        Append(text, size, &used, "the option \"%.*s\" is unknown", shown, pair);
        break;
    case QueryFault::EmptyPair:
        Append(text, size, &used, "the address has an empty option (\"&\" with nothing beside it)");
        break;
    case QueryFault::NoValue:
    case QueryFault::GivenTwice:
    case QueryFault::BadValue:
        if (!known)
            return;
        if (fault.kind == QueryFault::GivenTwice)
            Append(text, size, &used, "the option %s is given twice",
                   optionRows[fault.option].name);
        else
            Append(text, size, &used, "the option \"%.*s\" is wrong: ", shown, pair);
        if (fault.kind != QueryFault::GivenTwice)
            AppendTakes(optionRows[fault.option], text, size, &used);
        break;
    }
    AppendOptionList(text, size, &used);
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
