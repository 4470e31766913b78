// burst_probe.exe FILE ADDRESS: holds the registered network source filter for a native sender
// that bursts datagrams at it (bench/burst/burst-search). It prints "limit N" (the queue's
// limit in packets) once the stream is detected, then answers one command per line on stdin:
//   reset  empties the queue and starts queueing; answers "ready"
//   count  waits until the queue stops growing; answers "counts BUFFERED DROPPED"
//   quit   stops the filter and ends
#include "BenchInput.h"
#include "NamespaceGuard.h"
#include "SourceProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
    fprintf(stderr, "burst_probe: %s\n", message.c_str());
    return 1;
}

bool ReadDatagrams(const char* path, std::vector<std::vector<uint8_t>>& datagrams) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> piece(1024);
    size_t n;
    while ((n = fread(piece.data(), 1, piece.size(), f)) == piece.size())
        datagrams.push_back(piece);
    fclose(f);
    return !datagrams.empty();
}

void Answer(const char* format, int a = 0, int b = 0) {
    printf(format, a, b);
    fflush(stdout);
}

int Serve(SourceProbe& probe) {
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "reset") == 0) {
            if (!probe.Reset())
                return Fail("the filter refused to pause or kept packets after a stop");
            Answer("ready\n");
        } else if (strcmp(line, "count") == 0) {
            int buffered = 0, dropped = 0;
            probe.Settle(buffered, dropped);
            Answer("counts %d %d\n", buffered, dropped);
        } else if (strcmp(line, "quit") == 0) {
            return 0;
        } else {
            return Fail(std::string("unknown command ") + line);
        }
    }
    return 0;
}

int Run(const char* path, const std::string& address) {
    std::vector<std::vector<uint8_t>> datagrams;
    if (!ReadDatagrams(path, datagrams))
        return Fail(std::string("cannot read a 1024-byte piece from ") + path);
    std::string host, error;
    int port = 0;
    if (!ParseStreamAddress(address, host, port))
        return Fail("bad address " + address);
    DatagramSender sender;
    if (!sender.Create(error) || !sender.SetDestination(host, port, error) ||
        (sender.IsMulticast() && !sender.SetMulticastTtl(0, error)))
        return Fail(error);

    SourceProbe probe;
    if (!probe.Open(host, port, datagrams.front(), sender, error))
        return Fail(error);
    int limit = probe.QueueLimit();
    if (limit < 1)
        return Fail("the stream's format gives no queue limit");
    Answer("limit %d\n", limit);
    int result = Serve(probe);
    probe.Close();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (!InsidePrivateNamespace("burst_probe"))
        return 1;
    if (argc != 3)
        return Fail("usage: burst_probe.exe FILE udp://GROUP:PORT/");
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return Fail("cannot start Windows Sockets");
    CoInitialize(nullptr);
    int result = Run(argv[1], argv[2]);
    CoUninitialize();
    WSACleanup();
    return result;
}
