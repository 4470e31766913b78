/* tapwire: plays the wire behind TAP devices of a private namespace. It attaches to each TAP
 * named on its command line, writes the Ethernet frames of UDP datagrams into a chosen one
 * (so they arrive on that interface only, from any source address) and logs the IGMP reports
 * the stack sends out of each (which interface joined, left or joined again).
 *
 *   tapwire serve PORT TAP...   serves commands on UDP 127.0.0.1:PORT until "quit"
 *   tapwire ask PORT COMMAND... sends one command and prints the answer
 *
 * Commands, one per datagram, each answered by one datagram ("ok ..." or "error ..."):
 *   ping
 *   send TAP SRC:SPORT DST:DPORT HEX   one datagram with payload HEX (pairs of hex digits)
 *   log TAP                           IGMP records seen on TAP since the last clear, one a
 *                                     line: "RECORD GROUP [SOURCE...]" where RECORD is
 *                                     v2-join, v2-leave, is-in, is-ex, to-in, to-ex, allow or
 *                                     block (IGMPv3 record types)
 *   clear                             forgets every log
 *   link TAP up|down                  brings TAP's link up or down (its address stays)
 *   quit
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

/* Upper bound for the taps array and for the poll set in Serve, which needs one more slot for the
   control socket. Names past the fourth on the command line are not attached. */
#define MAX_TAPS 4
#define LOG_SIZE 16384
#define MAX_DATAGRAM 65536

/* State of one attached TAP. The log is text that stays NUL-terminated, and logUsed counts its
   bytes without that NUL. Static storage starts out zeroed, so a log reads as empty before the
   first Append. */
struct tap {
    char name[IFNAMSIZ];
    int fd;
    uint8_t mac[6];
    char log[LOG_SIZE];
    size_t logUsed;
};

static struct tap taps[MAX_TAPS];
/* The first tapCount entries of taps are attached. FindTap, "clear" and the poll loop stop there
   and never see an entry whose Attach failed. */
static int tapCount;

/* Opens the tun device and ties the descriptor to the interface called name, then fetches the
   interface's MAC. Answers -1 with a message on stderr if the open or the tie fails, and Serve
   then gives up. */
static int Attach(struct tap* t, const char* name) {
    struct ifreq request;
    memset(&request, 0, sizeof request);
    snprintf(request.ifr_name, IFNAMSIZ, "%s", name);
    /* Without IFF_NO_PI the kernel would put a four-byte header before each frame, and the fixed
       offsets in SendDatagram and ReadFrame, which expect the Ethernet header at byte 0, would be
       wrong. */
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    /* Non-blocking because Serve reads each TAP until read stops returning data. A blocking
       descriptor would hang there once the queue is empty, and commands would go unanswered. */
    t->fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK);
    if (t->fd < 0 || ioctl(t->fd, TUNSETIFF, &request) < 0) {
        fprintf(stderr, "tapwire: cannot attach to %s: %s\n", name, strerror(errno));
        return -1;
    }
    snprintf(t->name, IFNAMSIZ, "%s", name);
    /* The TAP's own address, for datagrams to one of its hosts. */
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    /* The interface ioctl goes through an ordinary socket, not the tun descriptor. It reuses the
       name in request and overwrites the flags, which share a union with the hardware address and
       are no longer needed. */
    if (s >= 0 && ioctl(s, SIOCGIFHWADDR, &request) == 0)
        memcpy(t->mac, request.ifr_hwaddr.sa_data, 6);
    if (s >= 0)
        close(s);
    return 0;
}

static struct tap* FindTap(const char* name) {
    for (int i = 0; i < tapCount; ++i)
        if (strcmp(taps[i].name, name) == 0)
            return &taps[i];
    return NULL;
}

/* Adds text to the log if it fits together with its NUL, and otherwise drops that piece whole and
   leaves the log as it was. With 16380 bytes used, a piece of 2 still goes in (16383 < 16384) and
   a piece of 3 does not. */
static void Append(struct tap* t, const char* text) {
    size_t n = strlen(text);
    if (t->logUsed + n + 1 < LOG_SIZE) {
        memcpy(t->log + t->logUsed, text, n);
        t->logUsed += n;
        t->log[t->logUsed] = '\0';
    }
}

/* The Internet checksum: the one's complement of the one's complement sum of big-endian 16-bit
   words, where an odd last byte counts as the high half of a word. The checksum field inside data
   must be zero when this is called. */
static uint16_t Checksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += (uint32_t)(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += (uint32_t)(data[length - 1] << 8);
    /* Carries are folded back in until none is left, because one fold can produce a new carry:
       0x1ffff becomes 0xffff + 1 = 0x10000, then 0 + 1 = 1, and the result is 0xfffe. */
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return (uint16_t)~sum;
}

static void Put16(uint8_t* p, unsigned v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v >> 16);
    Put16(p + 2, v & 0xffff);
}

/* Assembles the value byte by byte, so p needs no alignment and the result is in host order on any
   machine. Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would
   overflow an int. */
static uint32_t Get32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* "A.B.C.D:PORT" into host-order address and port. */
static int ParseEndpoint(const char* text, uint32_t* address, unsigned* port) {
    char copy[64];
    snprintf(copy, sizeof copy, "%s", text);
    char* colon = strchr(copy, ':');
    if (!colon)
        return -1;
    *colon = '\0';
    struct in_addr in;
    if (inet_pton(AF_INET, copy, &in) != 1)
        return -1;
    char* end = NULL;
    long value = strtol(colon + 1, &end, 10);
    if (*end != '\0' || value <= 0 || value > 65535)
        return -1;
    *address = ntohl(in.s_addr);
    *port = (unsigned)value;
    return 0;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Writes one Ethernet/IPv4/UDP frame; answers 0 or -1 with the reason in error. */
static int SendDatagram(struct tap* t, uint32_t source, unsigned sourcePort, uint32_t target,
                        unsigned targetPort, const char* hex, char* error, size_t errorSize) {
    /* Headers are built in front of the payload in one static buffer, because a TAP takes one
       whole frame per write. It is too large to be comfortable on the stack, and its contents are
       overwritten by the next call. */
    static uint8_t frame[14 + 20 + 8 + MAX_DATAGRAM];
    size_t hexLength = strlen(hex);
    size_t payload = hexLength / 2;
    /* The IPv4 total length field has 16 bits and covers both headers, so the payload can be at
       most 65535 - 28 = 65507 bytes. An empty hex string is valid and sends a datagram without
       payload. */
    if (hexLength % 2 != 0 || 20 + 8 + payload > 65535) {
        snprintf(error, errorSize, "bad payload");
        return -1;
    }
    uint8_t* data = frame + 14 + 20 + 8;
    for (size_t i = 0; i < payload; ++i) {
        int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            snprintf(error, errorSize, "bad payload");
            return -1;
        }
        data[i] = (uint8_t)(high << 4 | low);
    }
    int multicast = (target >> 28) == 0xe;
    /* Ethernet: the group's MAC for a group, the TAP's own for a host behind it. */
    if (multicast) {
        const uint8_t mac[6] = {
            0x01,           0x00, 0x5e, (uint8_t)((target >> 16) & 0x7f), (uint8_t)(target >> 8),
            (uint8_t)target};
        memcpy(frame, mac, 6);
    } else {
        memcpy(frame, t->mac, 6);
    }
    /* A made-up sender; the 02 in the first byte marks a locally administered unicast address, so
       it cannot be a vendor's. */
    const uint8_t sender[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    memcpy(frame + 6, sender, 6);
    Put16(frame + 12, 0x0800);
    uint8_t* ip = frame + 14;
    /* Clears the fields not set below, such as the fragment bits, and the header checksum, which
       has to count as zero while it is computed. */
    memset(ip, 0, 20);
    /* Version 4 and a header of five 32-bit words, so 20 bytes without options. */
    ip[0] = 0x45;
    Put16(ip + 2, (unsigned)(20 + 8 + payload));
    static unsigned identification;
    Put16(ip + 4, ++identification & 0xffff);
    ip[8] = multicast ? 1 : 64;
    ip[9] = 17;
    Put32(ip + 12, source);
    Put32(ip + 16, target);
    /* Must come after all other header fields are in place, since a later change to one of them
       would make the stack discard the packet. */
    Put16(ip + 10, Checksum(ip, 20));
    uint8_t* udp = ip + 20;
    Put16(udp, sourcePort);
    Put16(udp + 2, targetPort);
    Put16(udp + 4, (unsigned)(8 + payload));
    Put16(udp + 6, 0); /* no checksum */
    size_t length = 14 + 20 + 8 + payload;
    if (write(t->fd, frame, length) != (ssize_t)length) {
        snprintf(error, errorSize, "write: %s", strerror(errno));
        return -1;
    }
    return 0;
}

/* Logs one line made of the kind, the group and the source addresses, which lie packed at four
   bytes each from sources. With a count of 0 sources is not read and may be NULL. */
static void LogRecord(struct tap* t, const char* kind, uint32_t group, const uint8_t* sources,
                      unsigned count) {
    char line[64];
    struct in_addr in = {htonl(group)};
    /* inet_ntoa returns one static buffer that its next call overwrites, so each address is
       formatted into line before the next one is converted. */
    snprintf(line, sizeof line, "%s %s", kind, inet_ntoa(in));
    Append(t, line);
    for (unsigned i = 0; i < count; ++i) {
        in.s_addr = htonl(Get32(sources + 4 * i));
        snprintf(line, sizeof line, " %s", inet_ntoa(in));
        Append(t, line);
    }
    Append(t, "\n");
}

/* One frame the stack sent out of t: only IGMP reports are of interest. */
static void ReadFrame(struct tap* t, const uint8_t* frame, size_t length) {
    /* With at least 34 bytes, the Ethernet header and the fixed part of the IPv4 header can be
       read. Frames of other protocols, such as ARP or IPv6, end here. */
    if (length < 14 + 20 || frame[12] != 0x08 || frame[13] != 0x00)
        return;
    const uint8_t* ip = frame + 14;
    /* The header length is counted in 32-bit words and varies: IGMP usually travels with the
       Router Alert option, so a first byte of 0x46 means 24 bytes and the IGMP message starts at
       frame byte 38. */
    size_t headerLength = (size_t)(ip[0] & 0x0f) * 4;
    if ((ip[0] >> 4) != 4 || ip[9] != 2 || length < 14 + headerLength + 8)
        return;
    const uint8_t* igmp = ip + headerLength;
    size_t igmpLength = length - 14 - headerLength;
    /* Indexed by the IGMPv3 record type, 1 to 6. Type 0 is not defined and shares the question
       mark with types above 6. */
    static const char* const recordNames[] = {"?",     "is-in", "is-ex", "to-in",
                                              "to-ex", "allow", "block"};
    switch (igmp[0]) {
    case 0x16:
        LogRecord(t, "v2-join", Get32(igmp + 4), NULL, 0);
        break;
    case 0x17:
        LogRecord(t, "v2-leave", Get32(igmp + 4), NULL, 0);
        break;
    case 0x22: {
        unsigned records = (unsigned)(igmp[6] << 8 | igmp[7]);
        size_t at = 8;
        /* The record count comes from the packet, so the walk also stops when the next eight-byte
           record header would pass the end of the frame. */
        for (unsigned r = 0; r < records && at + 8 <= igmpLength; ++r) {
            unsigned type = igmp[at], aux = igmp[at + 1];
            unsigned sources = (unsigned)(igmp[at + 2] << 8 | igmp[at + 3]);
            /* The source list has to fit before LogRecord reads it. A first record with two
               sources starts at 8 and needs 8 + 8 + 8 = 24 bytes, and without auxiliary data the
               next one starts at 24. */
            if (at + 8 + 4 * (size_t)sources > igmpLength)
                break;
            LogRecord(t, type <= 6 ? recordNames[type] : "?", Get32(igmp + at + 4), igmp + at + 8,
                      sources);
            at += 8 + 4 * (size_t)sources + 4 * (size_t)aux;
        }
        break;
    }
    default:
        break;
    }
}

static void Answer(int control, const struct sockaddr_in* peer, const char* text) {
    sendto(control, text, strlen(text), 0, (const struct sockaddr*)peer, sizeof *peer);
}

/* Sets or clears IFF_UP on the TAP: 0 on success. */
static int SetLink(struct tap* t, int up) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    struct ifreq request;
    memset(&request, 0, sizeof request);
    snprintf(request.ifr_name, IFNAMSIZ, "%s", t->name);
    /* The current flags are read first and written back with one bit changed, so the interface's
       other flags keep their values. */
    int result = ioctl(s, SIOCGIFFLAGS, &request);
    if (result == 0) {
        if (up)
            request.ifr_flags |= IFF_UP;
        else
            request.ifr_flags &= ~IFF_UP;
        result = ioctl(s, SIOCSIFFLAGS, &request);
    }
    close(s);
    return result;
}

/* Handles one command; answers 1 for quit. */
static int Command(int control, const struct sockaddr_in* peer, char* text) {
    static char answer[LOG_SIZE + 16];
    /* Six slots are one more than the longest command uses, so a surplus word after "send" shows
       up in count and the command is refused. */
    char* words[6] = {0};
    int count = 0;
    for (char *save = NULL, *w = strtok_r(text, " \n", &save); w && count < 6;
         w = strtok_r(NULL, " \n", &save))
        words[count++] = w;
    if (count == 0) {
        Answer(control, peer, "error empty command");
    } else if (strcmp(words[0], "ping") == 0) {
        Answer(control, peer, "ok");
    } else if (strcmp(words[0], "quit") == 0) {
        Answer(control, peer, "ok");
        return 1;
    } else if (strcmp(words[0], "clear") == 0) {
        for (int i = 0; i < tapCount; ++i) {
            taps[i].logUsed = 0;
            taps[i].log[0] = '\0';
        }
        Answer(control, peer, "ok");
    } else if (strcmp(words[0], "log") == 0 && count == 2) {
        struct tap* t = FindTap(words[1]);
        if (!t) {
            Answer(control, peer, "error no such tap");
        } else {
            snprintf(answer, sizeof answer, "ok\n%s", t->log);
            Answer(control, peer, answer);
        }
    } else if (strcmp(words[0], "link") == 0 && count == 3) {
        struct tap* t = FindTap(words[1]);
        const int up = strcmp(words[2], "up") == 0;
        if (!t || (!up && strcmp(words[2], "down") != 0))
            Answer(control, peer, "error no such tap or state");
        else if (SetLink(t, up) != 0)
            Answer(control, peer, "error link not changed");
        else
            Answer(control, peer, "ok");
    } else if (strcmp(words[0], "send") == 0 && (count == 5 || count == 4)) {
        struct tap* t = FindTap(words[1]);
        uint32_t source, target;
        unsigned sourcePort, targetPort;
        char error[128];
        if (!t)
            Answer(control, peer, "error no such tap");
        else if (ParseEndpoint(words[2], &source, &sourcePort) != 0 ||
                 ParseEndpoint(words[3], &target, &targetPort) != 0)
            Answer(control, peer, "error bad endpoint");
        else if (SendDatagram(t, source, sourcePort, target, targetPort, count == 5 ? words[4] : "",
                              error, sizeof error) != 0) {
            snprintf(answer, sizeof answer, "error %s", error);
            Answer(control, peer, answer);
        } else
            Answer(control, peer, "ok");
    } else {
        Answer(control, peer, "error unknown command");
    }
    return 0;
}

static int Serve(unsigned port, int count, char** names) {
    for (int i = 0; i < count && i < MAX_TAPS; ++i) {
        if (Attach(&taps[tapCount], names[i]) != 0)
            return 1;
        ++tapCount;
    }
    int control = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local = {0};
    local.sin_family = AF_INET;
    local.sin_port = htons((uint16_t)port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (control < 0 || bind(control, (struct sockaddr*)&local, sizeof local) != 0) {
        fprintf(stderr, "tapwire: cannot bind 127.0.0.1:%u: %s\n", port, strerror(errno));
        return 1;
    }
    /* One byte beyond the largest read leaves room for the NUL that turns a command into a string.
       Frames and commands can share the buffer because each is handled completely before the next
       read. */
    static uint8_t buffer[MAX_DATAGRAM + 1];
    for (;;) {
        struct pollfd fds[MAX_TAPS + 1];
        fds[0].fd = control;
        fds[0].events = POLLIN;
        for (int i = 0; i < tapCount; ++i) {
            fds[i + 1].fd = taps[i].fd;
            fds[i + 1].events = POLLIN;
        }
        if (poll(fds, (nfds_t)tapCount + 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        /* The TAPs are drained before the command is read, so a "log" that arrives together with
           waiting reports already includes them in its answer. */
        for (int i = 0; i < tapCount; ++i) {
            if (!(fds[i + 1].revents & POLLIN))
                continue;
            ssize_t n;
            while ((n = read(taps[i].fd, buffer, MAX_DATAGRAM)) > 0)
                ReadFrame(&taps[i], buffer, (size_t)n);
        }
        if (fds[0].revents & POLLIN) {
            struct sockaddr_in peer;
            socklen_t peerLength = sizeof peer;
            ssize_t n =
                recvfrom(control, buffer, MAX_DATAGRAM, 0, (struct sockaddr*)&peer, &peerLength);
            /* An empty datagram is ignored without an answer. */
            if (n > 0) {
                buffer[n] = '\0';
                if (Command(control, &peer, (char*)buffer))
                    return 0;
            }
        }
    }
}

/* Joins the words with single spaces into one datagram, waits up to two seconds for the answer and
   prints it. The exit status is 0 for an answer that begins with "ok" and 1 for an error or
   silence, so a script can test it. */
static int Ask(unsigned port, int count, char** words) {
    static char text[MAX_DATAGRAM];
    size_t used = 0;
    for (int i = 0; i < count; ++i)
        used += (size_t)snprintf(text + used, sizeof text - used, "%s%s", i ? " " : "", words[i]);
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in server = {0};
    server.sin_family = AF_INET;
    server.sin_port = htons((uint16_t)port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* UDP does not report a lost command or answer, so without this limit recv could wait forever. */
    struct timeval wait = {2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (sendto(s, text, used, 0, (struct sockaddr*)&server, sizeof server) < 0)
        return 1;
    ssize_t n = recv(s, text, sizeof text - 1, 0);
    if (n < 0) {
        fprintf(stderr, "tapwire: no answer on 127.0.0.1:%u\n", port);
        return 1;
    }
    text[n] = '\0';
    /* A log answer already ends with a newline, and the others get one here. */
    printf("%s%s", text, n > 0 && text[n - 1] == '\n' ? "" : "\n");
    return strncmp(text, "ok", 2) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc >= 4 && strcmp(argv[1], "serve") == 0)
        return Serve((unsigned)atoi(argv[2]), argc - 3, argv + 3);
    if (argc >= 4 && strcmp(argv[1], "ask") == 0)
        return Ask((unsigned)atoi(argv[2]), argc - 3, argv + 3);
    fprintf(stderr, "usage: tapwire serve PORT TAP... | tapwire ask PORT COMMAND...\n");
    return 2;
}
