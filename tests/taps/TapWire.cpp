/*
 * Drives a tap control service with text commands over loopback UDP, and offers two independent
 * ways to see what the network did. Each TapWire command goes through Ask, which sends one
 * datagram and waits for one reply whose first line carries the status; the other methods build
 * the command and interpret the result. BoundSocket receives datagrams on a local port, while
 * JoinedGroups reads the kernel's multicast memberships. Winsock must be started before either
 * class is constructed.
 */
#include "TapWire.h"

#include <AddressOptions.h>

#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace taps {

// Construction reports no failure: a missing variable leaves port 0 and a failed socket stays
// INVALID_SOCKET, and Ask turns both into an error text. The 2000 ms timeout bounds the wait for
// each reply.
TapWire::TapWire() {
    const char* text = getenv("LUMAPLAY_TAPWIRE_PORT");
    port = text ? atoi(text) : 0;
    sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    DWORD wait = 2000;
    if (sock != INVALID_SOCKET)
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait),
                   sizeof wait);
}

TapWire::~TapWire() {
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

// Writes *ok on every path, so ok must not be null. On success the status line is stripped:
// "ok\na\nb" yields "a\nb", and a bare "ok" yields an empty string. Otherwise the error text is
// returned.
std::string TapWire::Ask(const std::string& command, bool* ok) {
    *ok = false;
    if (sock == INVALID_SOCKET || port <= 0)
        return "error no tapwire port";
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<u_short>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sendto(sock, command.data(), static_cast<int>(command.size()), 0,
               reinterpret_cast<const sockaddr*>(&server), sizeof server) < 0)
        return "error send";
    // Static storage keeps 64 KB off the stack but is shared by all instances, so calls must not
    // overlap. Reading one byte less than the size leaves room for the terminator.
    static char answer[65536];
    int n = recv(sock, answer, sizeof answer - 1, 0);
    if (n < 0)
        return "error no answer";
    answer[n] = '\0';
    std::string text(answer);
    *ok = text.compare(0, 2, "ok") == 0;
    if (!*ok)
        return text;
    size_t lineEnd = text.find('\n');
    return lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
}

bool TapWire::IsReachable() {
    bool ok = false;
    Ask("ping", &ok);
    return ok;
}

// The payload travels as two lowercase hex digits per byte, high half first, so 0x4F becomes "4f".
bool TapWire::Send(const char* tap, const char* source, int sourcePort, const std::string& target,
                   int targetPort, const std::vector<unsigned char>& payload) {
    std::string command = std::string("send ") + tap + " " + source + ":" +
                          std::to_string(sourcePort) + " " + target + ":" +
                          std::to_string(targetPort) + " ";
    static const char digits[] = "0123456789abcdef";
    for (unsigned char byte : payload) {
        command += digits[byte >> 4];
        command += digits[byte & 15];
    }
    bool ok = false;
    Ask(command, &ok);
    return ok;
}

// A failed request and an empty log both give an empty list; IsReachable can tell them apart.
std::vector<std::string> TapWire::Log(const char* tap) {
    bool ok = false;
    std::string text = Ask(std::string("log ") + tap, &ok);
    std::vector<std::string> lines;
    if (!ok)
        return lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Matches group anywhere within a line, whereas WaitForRecord needs the whole line to be equal.
bool TapWire::LogMentions(const char* tap, const std::string& group) {
    for (const std::string& line : Log(tap))
        if (line.find(group) != std::string::npos)
            return true;
    return false;
}

bool TapWire::Clear() {
    bool ok = false;
    Ask("clear", &ok);
    return ok;
}

bool TapWire::SetLink(const char* tap, bool up) {
    bool ok = false;
    Ask(std::string("link ") + tap + (up ? " up" : " down"), &ok);
    return ok;
}

// The log is read before the deadline is checked, so a zero timeout still gets one look. An
// unanswered request can overrun timeoutMs by Ask's own wait.
bool TapWire::WaitForRecord(const char* tap, const std::string& record, int timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        for (const std::string& line : Log(tap))
            if (line == record)
                return true;
        if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs))
            return false;
        Sleep(20);
    }
}

BoundSocket::BoundSocket(int port) {
    sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    if (sock != INVALID_SOCKET &&
        bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Resetting the handle after closing it keeps the destructor from closing it again.
        closesocket(sock);
        sock = INVALID_SOCKET;
    }
}

BoundSocket::~BoundSocket() {
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

// Winsock takes a timeout of 0 as no limit. On failure, text is left as it was.
bool BoundSocket::Receive(int timeoutMs, std::string* text, sockaddr_in* from) {
    DWORD wait = static_cast<DWORD>(timeoutMs);
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    char buffer[2048];
    int fromLength = sizeof *from;
    const int n =
        recvfrom(sock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from), &fromLength);
    if (n < 0)
        return false;
    text->assign(buffer, static_cast<size_t>(n));
    return true;
}

bool BoundSocket::Receive(int timeoutMs, std::string* text, std::string* source) {
    sockaddr_in from = {};
    if (!Receive(timeoutMs, text, &from))
        return false;
    char dotted[AddressOptions::dottedSize];
    AddressOptions::FormatDottedQuad(ntohl(from.sin_addr.s_addr), dotted);
    *source = dotted;
    return true;
}

bool BoundSocket::Receive(int timeoutMs, std::string* text, std::uint32_t* source) {
    sockaddr_in from = {};
    if (!Receive(timeoutMs, text, &from))
        return false;
    *source = ntohl(from.sin_addr.s_addr);
    return true;
}

std::vector<std::string> JoinedGroups(const char* device) {
    std::vector<std::string> groups;
    FILE* file = fopen("Z:\\proc\\net\\igmp", "r");
    if (!file)
        return groups;
    // A device line ("2\tt0        :     2      V3") and then one line per group with the
    // group in hexadecimal as the kernel holds it: in network order, read on a little-endian
    // machine.
    char line[256];
    bool inDevice = false;
    while (fgets(line, sizeof line, file)) {
        if (line[0] != '\t') {
            char name[64] = {};
            // %*d is not counted, so 1 means a name was read; a heading without a leading number
            // ends the device's section.
            inDevice = sscanf(line, "%*d %63s", name) == 1 && std::string(name) == device;
            continue;
        }
        unsigned long value = 0;
        if (inDevice && sscanf(line, " %lx", &value) == 1) {
            char text[AddressOptions::dottedSize];
            AddressOptions::FormatDottedQuad(ntohl(static_cast<u_long>(value)), text);
            groups.push_back(text);
        }
    }
    fclose(file);
    return groups;
}

} // namespace taps
