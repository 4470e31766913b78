// burst_probe.exe ADDRESS: holds the registered network source filter for a native sender that
// reveals the stream and then bursts datagrams at it (bench/burst/burst-search). It prints
// "limit N" (the queue's limit in packets) once the stream is detected, then answers one
// command per line on stdin:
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

namespace {

int Fail(const std::string& message) {
    fprintf(stderr, "burst_probe: %s\n", message.c_str());
    return 1;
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

int Run(const std::string& address) {
    std::string host, error;
    int port = 0;
    if (!ParseStreamAddress(address, host, port))
        return Fail("bad address " + address);

    SourceProbe probe;
    if (!probe.Open(host, port, error))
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
    if (argc != 2)
        return Fail("usage: burst_probe.exe udp://GROUP:PORT/");
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return Fail("cannot start Windows Sockets");
    CoInitialize(nullptr);
    int result = Run(argv[1]);
    CoUninitialize();
    WSACleanup();
    return result;
}
