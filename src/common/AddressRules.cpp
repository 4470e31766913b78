// The address rules. Every scan stops at the terminator and every write stays inside the buffer
// it was given, whatever the text holds.
#include "AddressRules.h"

#include <cstring>

namespace AddressRules {

namespace {

const char scheme[] = "udp://";
constexpr std::size_t schemeLength = sizeof scheme - 1;
// The separator after the server is looked for below this position, so the server text has
// at most serverSize - 1 characters.
constexpr std::size_t serverScanEnd = schemeLength + serverSize;
constexpr std::size_t maxPortText = 16;
constexpr int maxPort = 65535;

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

bool ClosesPort(char c) {
    return c == '\0' || c == '/' || c == '?' || c == '\n';
}

// The text after the server's ':', or null when the server has none.
const char* PortTextOf(const char* address) {
    if (!address || !LongerThan(address, schemeLength))
        return nullptr;
    std::size_t q = schemeLength;
    bool bracket = false;
    while (address[q] != '\0' && address[q] != '/' && address[q] != '\n' &&
           !IsPortColon(address[q], &bracket))
        ++q;
    return address[q] == ':' ? address + q + 1 : nullptr;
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
    const char* text = PortTextOf(address);
    if (!text)
        return defaultPort;
    int port = 0;
    std::size_t digits = 0;
    // Six digits are already more than a port: stop before the value could overflow.
    for (; text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        if (digits == 5)
            return 0;
        port = port * 10 + (text[digits] - '0');
    }
    if (digits == 0 || !ClosesPort(text[digits]) || port > maxPort)
        return 0;
    return port;
}

void CopyPortText(const char* address, char* text, std::size_t size) {
    if (!text || size == 0)
        return;
    const char* port = PortTextOf(address);
    std::size_t n = 0;
    for (; port && n < maxPortText && n + 1 < size && !ClosesPort(port[n]); ++n)
        text[n] = port[n];
    text[n] = '\0';
}

bool SetCurrentAddress(char* current, const char* address) {
    if (!address || LongerThan(address, maxAddressLength))
        return false;
    std::size_t length = std::strlen(address);
    std::memcpy(current, address, length);
    // The '/' after server and port, or the options' '?': the address is whole as written.
    const char* rest = address + (IsUdpAddress(address) ? schemeLength : 0);
    const bool whole = length > 0 && address[length - 1] == '/';
    if (!whole && !std::strchr(rest, '/') && !std::strchr(rest, '?'))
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
