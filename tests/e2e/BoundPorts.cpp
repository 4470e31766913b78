#include "BoundPorts.h"

#include "support.h"

#include <cstdio>
#include <cstring>
#include <string>

bool IsUdpPortBound(int port) {
    FILE* f = fopen("Z:\\proc\\net\\udp", "rb");
    if (!f)
        return false;
    // Lines read "  sl: LOCALADDR:PORT REMOTE:PORT ...", the numbers in hexadecimal.
    char wanted[8];
    snprintf(wanted, sizeof wanted, ":%04X ", port);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    size_t line = 0;
    while ((line = text.find('\n', line)) != std::string::npos) {
        ++line;
        size_t colon = text.find(':', line);
        if (colon == std::string::npos)
            break;
        // The local address follows the slot number.
        size_t local = text.find_first_not_of(' ', colon + 1);
        if (local != std::string::npos && text.compare(local + 8, strlen(wanted), wanted) == 0)
            return true;
    }
    return false;
}

static std::string ReadProcFile(const char* path) {
    std::string text;
    FILE* f = fopen(path, "rb");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

bool IsGroupJoined(const char* group) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (sscanf(group, "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
        return false;
    // Groups are listed as the address's four bytes read as a little-endian number.
    char wanted[16];
    snprintf(wanted, sizeof wanted, "\t%02X%02X%02X%02X", d, c, b, a);
    return ReadProcFile("Z:\\proc\\net\\igmp").find(wanted) != std::string::npos;
}

bool WaitForListener(int port, const char* group, int timeoutMs) {
    return test::WaitFor(
        [&] { return IsUdpPortBound(port) && (!group || IsGroupJoined(group)); }, timeoutMs);
}

bool WaitForUdpPort(int port, int timeoutMs) {
    return test::WaitFor([&] { return IsUdpPortBound(port); }, timeoutMs);
}
