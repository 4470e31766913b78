// The address rules. Every scan stops at the terminator and every write stays inside the buffer
// it was given, whatever the text holds.
#include "AddressRules.h"

#include <cstdint>
#include <cstring>

namespace AddressRules {

namespace {

const char scheme[] = "udp://";
constexpr std::size_t schemeLength = sizeof scheme - 1;
// The separator after the server is looked for below this position, so the server text has
// at most serverSize - 1 characters.
constexpr std::size_t serverScanEnd = schemeLength + serverSize;
constexpr std::size_t maxPortText = 16;

// True when text has more than n characters, reading no further than position n.
bool LongerThan(const char* text, std::size_t n) {
    for (std::size_t i = 0; i <= n; ++i)
        if (text[i] == '\0')
            return false;
    return true;
}

// Follows the brackets of the server text: a ':' inside "[...]" is part of an IPv6 address,
// not the port's separator. open: whether a '[' is open before c.
bool IsPortColon(char c, bool* open) {
    if (c == '[')
        *open = true;
    else if (c == ']')
        *open = false;
    return c == ':' && !*open;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal text as a C runtime converts it, wrapping at 32 bits instead of saturating.
int ConvertPort(const char* text, std::size_t length) {
    std::size_t i = 0;
    while (i < length && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

} // namespace

bool IsUdpAddress(const char* address) {
    return address && std::strncmp(address, scheme, schemeLength) == 0;
}

bool ParseServer(const char* address, char* server) {
    if (!address || !LongerThan(address, schemeLength))
        return false;
    bool bracket = false;
    for (std::size_t p = schemeLength; p < serverScanEnd && address[p] != '\0'; ++p) {
        char c = address[p];
        if (c == '\n')
            return false;
        if (c == '/' || IsPortColon(c, &bracket)) {
            if (p == schemeLength)
                return false;
            std::size_t length = p - schemeLength;
            std::memcpy(server, address + schemeLength, length);
            server[length] = '\0';
            return true;
        }
    }
    return false;
}

int ParsePort(const char* address) {
    if (!address || !LongerThan(address, schemeLength))
        return defaultPort;
    std::size_t q = schemeLength;
    bool bracket = false;
    while (address[q] != '\0' && address[q] != '/' && address[q] != '\n' &&
           !IsPortColon(address[q], &bracket))
        ++q;
    if (address[q] != ':')
        return defaultPort;
    const char* text = address + q + 1;
    for (std::size_t i = 0; i <= maxPortText; ++i) {
        char c = text[i];
        if (c == '/' || c == '\n')
            return ConvertPort(text, i);
        if (c == '\0')
            return defaultPort;
    }
    return defaultPort;
}

bool SetCurrentAddress(char* current, const char* address) {
    if (!address || LongerThan(address, maxAddressLength))
        return false;
    std::size_t length = std::strlen(address);
    std::memcpy(current, address, length);
    if (length == 0 || address[length - 1] != '/')
        current[length++] = '/';
    current[length] = '\0';
    return true;
}

void ComposeTitle(char* title, std::size_t size, const char* file, const char* current) {
    if (!title || size == 0)
        return;
    // The prefix is fixed on purpose: users and tools that read the player's title know a
    // stream by it (ContractValues.h).
    const char* parts[] = {"Lumacast - ", file && file[0] != '\0' ? file : current};
    std::size_t used = 0;
    for (const char* part : parts) {
        for (std::size_t i = 0; part && part[i] != '\0' && used + 1 < size; ++i)
            title[used++] = part[i];
    }
    title[used] = '\0';
}

} // namespace AddressRules
