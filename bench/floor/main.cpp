// wine_floor.exe: what a Wine process costs before any of our code runs, for the live CPU
// comparison. "idle SECONDS" starts, waits and ends; "receive GROUP PORT SECONDS" joins the
// group and receives every datagram the way the source filter's worker does (event select; a
// datagram that came alone sends it back to the wait on the socket's event, one within a
// millisecond of the one before drains the socket), and does nothing with them. "decode FILE
// GROUP PORT SECONDS" receives the same way and decodes every datagram with the platform's ACM
// MP3 codec, opened for FILE's format (the stream being sent): what any player under Wine pays
// to receive and decode the stream, with no DirectShow and none of our code.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "AcmStream.h"
#include "BenchInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Idle(double seconds) {
    Sleep(static_cast<DWORD>(seconds * 1000));
    printf("floor: idle %.1f s\n", seconds);
    return 0;
}

// Receives for seconds; each datagram goes through decoder when there is one.
int Receive(const char* group, int port, double seconds, AcmStream* decoder,
            std::vector<uint8_t>* pcm) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa))
        return 1;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    BOOL yes = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&yes), sizeof yes);
    int buffer = 1 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&buffer), sizeof buffer);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    ip_mreq join = {};
    join.imr_multiaddr.s_addr = inet_addr(group);
    join.imr_interface.s_addr = htonl(INADDR_ANY);
    WSAEVENT arrived = WSACreateEvent();
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) ||
        setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<char*>(&join), sizeof join) ||
        WSAEventSelect(s, arrived, FD_READ)) {
        fprintf(stderr, "floor: cannot receive on %s:%d (error %d)\n", group, port,
                WSAGetLastError());
        return 1;
    }
    char data[65536];
    long long datagrams = 0, decoded = 0;
    const DWORD start = GetTickCount();
    const DWORD total = static_cast<DWORD>(seconds * 1000);
    bool waitFirst = false;
    DWORD lastArrival = start - 2;
    for (DWORD passed = 0; passed < total; passed = GetTickCount() - start) {
        sockaddr_in from = {};
        int fromLength = sizeof from;
        const int n = waitFirst ? -1
                                : recvfrom(s, data, sizeof data, 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n >= 0) {
            ++datagrams;
            if (decoder && n > 0 &&
                decoder->Convert(reinterpret_cast<uint8_t*>(data), static_cast<DWORD>(n), *pcm) >
                    0 &&
                ++decoded == 1) {
                // The measure of the start cost reads this line as it comes.
                printf("floor: first PCM\n");
                fflush(stdout);
            }
            const DWORD arrival = GetTickCount();
            waitFirst = arrival - lastArrival > 1;
            lastArrival = arrival;
            continue;
        }
        waitFirst = false;
        if (WSAWaitForMultipleEvents(1, &arrived, FALSE, total - passed, FALSE) == WSA_WAIT_EVENT_0)
            WSAResetEvent(arrived);
    }
    closesocket(s);
    if (decoder)
        printf("floor: received %lld datagrams in %.1f s, %lld gave PCM\n", datagrams, seconds,
               decoded);
    else
        printf("floor: received %lld datagrams in %.1f s\n", datagrams, seconds);
    return 0;
}

int Decode(const char* file, const char* group, int port, double seconds) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(file, bytes)) {
        fprintf(stderr, "floor: cannot read %s\n", file);
        return 1;
    }
    WAVEFORMATEX out = {};
    std::vector<uint8_t> pcm;
    std::string error;
    AcmStream decoder;
    if (!decoder.OpenFor(bytes, out, pcm, error)) {
        fprintf(stderr, "floor: %s: %s\n", file, error.c_str());
        return 1;
    }
    return Receive(group, port, seconds, &decoder, &pcm);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !strcmp(argv[1], "idle"))
        return Idle(atof(argv[2]));
    if (argc == 5 && !strcmp(argv[1], "receive"))
        return Receive(argv[2], atoi(argv[3]), atof(argv[4]), nullptr, nullptr);
    if (argc == 6 && !strcmp(argv[1], "decode"))
        return Decode(argv[2], argv[3], atoi(argv[4]), atof(argv[5]));
    fprintf(stderr, "usage: wine_floor.exe idle SECONDS | receive GROUP PORT SECONDS | decode FILE "
                    "GROUP PORT SECONDS\n");
    return 2;
}
