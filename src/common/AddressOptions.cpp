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

// One row per option: the parser reads by it and the sentence of a fault names it, so the two
// cannot tell different options or ranges.
struct OptionRow {
    const char* name;
    bool address;     // a dotted quad that IsUnicastHost accepts, or 0.0.0.0
    int min, max;     // a number's range
    const char* unit; // after a number's range in the sentence
    bool QueryParts::*given;
    int QueryParts::*number;
};

const OptionRow optionRows[] = {
    {"iface", true, 0, 0, "", &QueryParts::hasInterface, nullptr},
    {"latency", false, Contract::minLatencyMs, Contract::maxLatencyMs, " ms",
     &QueryParts::hasLatency, &QueryParts::latencyMs},
    {"program", false, 1, 65535, "", &QueryParts::hasProgram, &QueryParts::program},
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

bool ReadValue(const OptionRow& row, const char* value, std::size_t length, QueryParts* parts) {
    if (row.address) {
        std::uint32_t address = 0;
        if (!ParseDottedQuad(value, length, &address) || (address != 0 && !IsUnicastHost(address)))
            return false;
        parts->interfaceAddress = address;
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
    if (row.address)
        Append(text, size, used, "%s takes an address of this computer or 0.0.0.0", row.name);
    else
        Append(text, size, used, "%s takes %d to %d%s", row.name, row.min, row.max, row.unit);
}

void AppendOptionList(char* text, std::size_t size, std::size_t* used) {
    Append(text, size, used, "; options: ");
    for (int i = 0; i < optionCount; ++i) {
        const OptionRow& row = optionRows[i];
        if (row.address)
            Append(text, size, used, "%s%s=A.B.C.D", i == 0 ? "" : ", ", row.name);
        else
            Append(text, size, used, "%s%s=%d-%d", i == 0 ? "" : ", ", row.name, row.min, row.max);
    }
}

} // namespace

bool ParseDottedQuad(const char* text, std::size_t length, std::uint32_t* value) {
    if (!text)
        return false;
    std::uint32_t result = 0;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= length || text[i] != '.')
                return false;
            ++i;
        }
        std::size_t digits = 0;
        unsigned number = 0;
        while (i < length && IsDigit(text[i]) && digits < 4) {
            number = number * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || number > 255)
            return false;
        result = result << 8 | number;
    }
    if (i != length)
        return false;
    *value = result;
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

bool ParseServerText(const char* text, ServerParts* parts) {
    if (!text || !parts)
        return false;
    std::size_t length = BoundedLength(text, serverSize);
    if (length >= serverSize)
        return false;
    const char* at = static_cast<const char*>(std::memchr(text, '@', length));
    if (!at) {
        std::memcpy(parts->server, text, length + 1);
        parts->address = 0;
        parts->numeric = ParseDottedQuad(text, length, &parts->address);
        parts->hasSource = false;
        parts->source = 0;
        return true;
    }
    std::size_t sourceLength = static_cast<std::size_t>(at - text);
    const char* group = at + 1;
    std::size_t groupLength = length - sourceLength - 1;
    std::uint32_t source = 0;
    std::uint32_t groupAddress = 0;
    if (!ParseDottedQuad(text, sourceLength, &source) || !IsUnicastHost(source) ||
        !ParseDottedQuad(group, groupLength, &groupAddress) || !IsMulticast(groupAddress))
        return false;
    std::memcpy(parts->server, group, groupLength + 1);
    parts->numeric = true;
    parts->address = groupAddress;
    parts->hasSource = true;
    parts->source = source;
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

} // namespace AddressOptions
