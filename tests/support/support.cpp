/*
 * Reads test files, moves UDP datagrams over Winsock and checks decoded PCM against a reference.
 * The binary and PCM readers and the port listing all build on ReadTextFile, so a file that cannot
 * be opened reaches their callers as an empty result. Split output can go straight to SendPaced,
 * which sends through a UdpSender. Each sender or receiver owns one socket, and Winsock must be
 * started before one is constructed.
 */
#include "support.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace test {

// The directory macro must be a string literal, since it is joined to "/" at compile time.
std::string FixturePath(const char* name) {
    return std::string(LUMAPLAY_FIXTURE_DIR "/") + name;
}
std::string BinPath(const char* name) {
    return std::string(LUMAPLAY_BIN_DIR "/") + name;
}

std::string ReadTextFile(const std::string& path) {
    std::string text;
    // Binary mode keeps CR LF pairs and 0x1A bytes as they are, which ReadFileBytes and ReadPcm16
    // depend on.
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buffer[65536];
    size_t n;
    // Reading until nothing comes back needs no file size, which suits the proc table too, as proc
    // files report a size of zero.
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    const std::string text = ReadTextFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<int> BoundUdpPorts() {
    const std::string text = ReadTextFile("Z:\\proc\\net\\udp");
    // After the heading, lines read "  sl: LOCALADDR:PORT REMOTE:PORT ...", in hexadecimal.
    std::vector<int> ports;
    size_t line = text.find('\n');
    while (line != std::string::npos) {
        // Steps past the newline, so the heading is never parsed. An empty piece after the last
        // newline fails the sscanf and adds nothing.
        ++line;
        size_t end = text.find('\n', line);
        std::string row = text.substr(line, end == std::string::npos ? end : end - line);
        unsigned slot = 0, local = 0, localPort = 0;
        // The slot is decimal, address and port are hexadecimal: "0: 0100007F:1388" gives port
        // 0x1388, which is 5000. Two sockets on one port give two entries.
        if (sscanf(row.c_str(), " %u: %8x:%4x", &slot, &local, &localPort) == 3)
            ports.push_back(static_cast<int>(localPort));
        line = end;
    }
    return ports;
}

std::vector<int16_t> ReadPcm16(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    // Samples are little-endian: bytes 34 12 give 0x1234, and 00 80 give -32768. An odd last byte
    // is dropped by the division above.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// A null address means any local interface, and port 0 in a bind lets the system pick a free port.
static sockaddr_in MakeAddress(const char* address, int port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = address ? inet_addr(address) : INADDR_ANY;
    return a;
}

UdpSender::UdpSender(const char* source) {
    sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == INVALID_SOCKET)
        return;
    // Multicast stays on this host: TTL 0, looped back to local receivers.
    int ttl = 0, loop = 1;
    setsockopt(sock, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char*>(&ttl), sizeof ttl);
    setsockopt(sock, IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<char*>(&loop), sizeof loop);
    if (source) {
        sockaddr_in local = MakeAddress(source, 0);
        bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
}

UdpSender::~UdpSender() {
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

// True only when the whole datagram was accepted for sending, which says nothing about its
// arrival. Without a socket sendto fails, so the result is false.
bool UdpSender::Send(const char* address, int port, const void* data, int length) {
    sockaddr_in to = MakeAddress(address, port);
    return sendto(sock, static_cast<const char*>(data), length, 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == length;
}

UdpReceiver::UdpReceiver(int port, const char* group) {
    sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == INVALID_SOCKET)
        return;
    int reuse = 1;
    // Has to be set before bind to have an effect; it lets the port be shared with another socket
    // that allows it.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&reuse), sizeof reuse);
    // A test on a busy machine may read late: a large buffer keeps a fast sender's datagrams.
    int buffer = 4 << 20;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&buffer), sizeof buffer);
    sockaddr_in local = MakeAddress(nullptr, port);
    bool ok = bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    // The join comes after bind because Winsock requires a bound socket for IP_ADD_MEMBERSHIP.
    if (ok && group) {
        ip_mreq m = {};
        m.imr_multiaddr.s_addr = inet_addr(group);
        m.imr_interface.s_addr = INADDR_ANY;
        ok = setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<char*>(&m),
                        sizeof m) == 0;
    }
    // A failed bind or join ends with no socket at all, so IsOpen reports both and the destructor
    // has nothing left to close.
    if (!ok) {
        closesocket(sock);
        sock = INVALID_SOCKET;
    }
}

UdpReceiver::~UdpReceiver() {
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

int UdpReceiver::Receive(void* buffer, int size, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(sock, &set);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores the first argument of select. A timeout gives 0 and an error -1, and both
    // end here, while an empty datagram is still returned as 0 bytes below.
    if (select(0, &set, nullptr, nullptr, &tv) != 1)
        return -1;
    return recv(sock, static_cast<char*>(buffer), size, 0);
}

std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& stream, size_t size) {
    std::vector<std::vector<uint8_t>> out;
    // The last piece holds the remainder: 2500 bytes at size 1024 give 1024, 1024 and 452. An
    // empty stream gives no pieces.
    for (size_t at = 0; at < stream.size(); at += size)
        out.emplace_back(stream.begin() + at, stream.begin() + std::min(stream.size(), at + size));
    return out;
}

void SendPaced(UdpSender& sender, const char* address, int port,
               const std::vector<std::vector<uint8_t>>& datagrams, int bytesPerSecond,
               double speed) {
    DWORD start = GetTickCount();
    double sentSeconds = 0;
    for (const auto& d : datagrams) {
        sender.Send(address, port, d);
        // Adds up the time due since the start instead of sleeping per datagram, so late wake-ups
        // do not accumulate. 1024 bytes at 16000 bytes per second are due 64 ms, or 16 ms at speed
        // 4.
        sentSeconds += static_cast<double>(d.size()) / bytesPerSecond / speed;
        while ((GetTickCount() - start) / 1000.0 < sentSeconds)
            Sleep(1);
    }
}

// Where ref holds the run of got that starts at from: candidate offsets are those whose first
// few samples agree within a small tolerance (most offsets fail at the first sample, so the
// whole reference can be searched), and the candidate with the least squared error over a
// longer window wins.
static bool FindOffset(const std::vector<int16_t>& got, const std::vector<int16_t>& ref,
                       int channels, size_t from, long maxShift, long* offsetFrames) {
    const size_t probe = std::min<size_t>(64 * channels, got.size() - from);
    const size_t window = std::min<size_t>(4096 * channels, got.size() - from);
    const long fromFrame = static_cast<long>(from / channels);
    const long refFrames = static_cast<long>(ref.size() / channels);
    // Shifts count frames. These bounds keep the reference position at or above 0 and inside ref:
    // with fromFrame 2048 the lowest shift, -2048, lands on frame 0.
    long lo = -fromFrame, hi = refFrames - fromFrame - 1;
    if (maxShift >= 0) {
        lo = std::max(lo, -maxShift);
        hi = std::min(hi, maxShift);
    }
    long long best = LLONG_MAX;
    for (long shift = lo; shift <= hi; ++shift) {
        const size_t j = static_cast<size_t>(fromFrame + shift) * channels;
        // The position grows with the shift, so once the probe no longer fits, no later shift can
        // fit either.
        if (j + probe > ref.size())
            break;
        size_t k = 0;
        while (k < probe && std::abs(got[from + k] - ref[j + k]) <= 8)
            ++k;
        if (k < probe)
            continue;
        // Needs 64 bits: one difference can reach 65535, whose square alone exceeds 32 bits.
        long long e = 0;
        for (size_t i = 0; i < window && j + i < ref.size(); ++i) {
            long long d = got[from + i] - ref[j + i];
            e += d * d;
        }
        // Strictly less, so the earliest shift wins a tie.
        if (e < best) {
            best = e;
            *offsetFrames = shift;
        }
    }
    return best != LLONG_MAX;
}

PcmMatch ComparePcm(const std::vector<int16_t>& got, const std::vector<int16_t>& ref, int channels,
                    long maxShift) {
    PcmMatch m;
    if (got.empty() || ref.empty() || channels <= 0)
        return m;
    // Align where the decode is not near silence: there every offset but the right one fails.
    size_t from = std::min<size_t>(2048 * channels, got.size() / 2);
    // Rounds down to a whole frame so that channels stay paired: in stereo, 501 becomes 500.
    from -= from % channels;
    const size_t probe = 64 * static_cast<size_t>(channels);
    while (from + probe < got.size()) {
        int peak = 0;
        for (size_t k = 0; k < probe; ++k)
            peak = std::max(peak, std::abs(static_cast<int>(got[from + k])));
        if (peak >= 1000)
            break;
        from += probe;
    }
    // Reaching the end without a probe that peaks at 1000 or more counts as not aligned, so a
    // quiet decode never matches.
    if (from + probe >= got.size() || !FindOffset(got, ref, channels, from, maxShift, &m.offset))
        return m;
    m.aligned = true;
    const long off = m.offset * channels;
    // With a negative offset the first samples of got have no counterpart: -100 frames in stereo
    // gives off -200, so comparison starts at got[200] against ref[0].
    const size_t first = off < 0 ? static_cast<size_t>(-off) : 0;
    for (size_t i = first; i < got.size(); ++i) {
        const size_t j = static_cast<size_t>(static_cast<long>(i) + off);
        if (j >= ref.size())
            break;
        m.maxDiff = std::max(m.maxDiff, std::abs(got[i] - ref[j]));
        ++m.framesCompared;
    }
    // The loop counted samples; this turns them into frames.
    m.framesCompared /= channels;
    return m;
}

} // namespace test
