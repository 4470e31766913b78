#include "SocketCount.h"

#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int CountUdpSockets(int port) {
    FILE* f = fopen("Z:\\proc\\net\\udp", "rb");
    if (!f)
        return 0;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    // After the heading, lines read "  sl: LOCALADDR:PORT REMOTE:PORT ...", in hexadecimal.
    int count = 0;
    size_t line = text.find('\n');
    while (line != std::string::npos) {
        ++line;
        size_t end = text.find('\n', line);
        std::string row = text.substr(line, end == std::string::npos ? end : end - line);
        unsigned slot = 0, local = 0, localPort = 0;
        if (sscanf(row.c_str(), " %u: %8x:%4x", &slot, &local, &localPort) == 3 &&
            int(localPort) == port)
            ++count;
        line = end;
    }
    return count;
}

int WaitForUdpSockets(int port, int count, int timeoutMs) {
    int seen = 0;
    test::WaitFor(
        [&] {
            seen = CountUdpSockets(port);
            return seen >= count;
        },
        timeoutMs);
    return seen;
}
