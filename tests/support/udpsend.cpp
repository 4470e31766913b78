// udpsend ADDRESS PORT COUNT TEXT: sends COUNT datagrams holding TEXT, 10 ms apart, with
// multicast kept on this host (TTL 0).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: udpsend ADDRESS PORT COUNT TEXT\n");
        return 2;
    }
    WSADATA wsa;
    // Winsock has to be started before the first socket call.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int ttl = 0;
    setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char*>(&ttl), sizeof ttl);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr(argv[1]);
    to.sin_port = htons(static_cast<u_short>(atoi(argv[2])));
    int count = atoi(argv[3]);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        // The terminating NUL is not sent. A negative result is a failure, and the loop goes on to
        // the next datagram.
        if (sendto(s, argv[4], static_cast<int>(strlen(argv[4])), 0,
                   reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            ++failures;
        Sleep(10);
    }
    closesocket(s);
    WSACleanup();
    // One accepted datagram is enough for success: 2 failures out of 3 exit with 0. A COUNT of 0
    // exits with 1, since 0 equals 0.
    return failures == count ? 1 : 0;
}
