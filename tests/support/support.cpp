#include "support.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace test {

std::string FixturePath(const char* name) { return std::string(LUMAPLAY_FIXTURE_DIR "/") + name; }
std::string BinPath(const char* name) { return std::string(LUMAPLAY_BIN_DIR "/") + name; }

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

std::vector<int16_t> ReadPcm16(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

static sockaddr_in MakeAddress(const char* address, int port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = address ? inet_addr(address) : INADDR_ANY;
    return a;
}

UdpSender::UdpSender(const char* source)
{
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

UdpSender::~UdpSender()
{
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

bool UdpSender::Send(const char* address, int port, const void* data, int length)
{
    sockaddr_in to = MakeAddress(address, port);
    return sendto(sock, static_cast<const char*>(data), length, 0,
                  reinterpret_cast<sockaddr*>(&to), sizeof to) == length;
}

UdpReceiver::UdpReceiver(int port, const char* group)
{
    sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == INVALID_SOCKET)
        return;
    int reuse = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&reuse), sizeof reuse);
    sockaddr_in local = MakeAddress(nullptr, port);
    bool ok = bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (ok && group) {
        ip_mreq m = {};
        m.imr_multiaddr.s_addr = inet_addr(group);
        m.imr_interface.s_addr = INADDR_ANY;
        ok = setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<char*>(&m),
                        sizeof m) == 0;
    }
    if (!ok) {
        closesocket(sock);
        sock = INVALID_SOCKET;
    }
}

UdpReceiver::~UdpReceiver()
{
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

int UdpReceiver::Receive(void* buffer, int size, int timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(sock, &set);
    timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (select(0, &set, nullptr, nullptr, &tv) != 1)
        return -1;
    return recv(sock, static_cast<char*>(buffer), size, 0);
}

std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& stream, size_t size)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at < stream.size(); at += size)
        out.emplace_back(stream.begin() + at, stream.begin() + std::min(stream.size(), at + size));
    return out;
}

void SendPaced(UdpSender& sender, const char* address, int port,
               const std::vector<std::vector<uint8_t>>& datagrams, int bytesPerSecond, double speed)
{
    DWORD start = GetTickCount();
    double sentSeconds = 0;
    for (const auto& d : datagrams) {
        sender.Send(address, port, d);
        sentSeconds += static_cast<double>(d.size()) / bytesPerSecond / speed;
        while ((GetTickCount() - start) / 1000.0 < sentSeconds)
            Sleep(1);
    }
}

static long long SquaredError(const std::vector<int16_t>& got, const std::vector<int16_t>& ref,
                              long offsetSamples, size_t start, size_t count)
{
    long long sum = 0;
    for (size_t i = start; i < start + count; ++i) {
        long j = static_cast<long>(i) + offsetSamples;
        if (j < 0 || static_cast<size_t>(j) >= ref.size() || i >= got.size())
            return LLONG_MAX;
        long long d = got[i] - ref[j];
        sum += d * d;
    }
    return sum;
}

PcmMatch ComparePcm(const std::vector<int16_t>& got, const std::vector<int16_t>& ref, int channels,
                    long maxShift)
{
    PcmMatch m;
    if (got.empty() || ref.empty() || channels <= 0)
        return m;
    // Align on a window past the start, where the signal is not near silence.
    size_t window = std::min<size_t>(4096 * channels, got.size() / 2);
    size_t start = std::min<size_t>(2048 * channels, got.size() - window);
    long long best = LLONG_MAX;
    long bestOffset = 0;
    for (long shift = -maxShift; shift <= maxShift; ++shift) {
        long long e = SquaredError(got, ref, shift * channels, start, window);
        if (e < best) {
            best = e;
            bestOffset = shift;
        }
    }
    if (best == LLONG_MAX)
        return m;
    m.aligned = true;
    m.offset = bestOffset;
    long off = bestOffset * channels;
    size_t from = off < 0 ? static_cast<size_t>(-off) : 0;
    for (size_t i = from; i < got.size(); ++i) {
        long j = static_cast<long>(i) + off;
        if (static_cast<size_t>(j) >= ref.size())
            break;
        m.maxDiff = std::max(m.maxDiff, std::abs(got[i] - ref[j]));
        ++m.framesCompared;
    }
    m.framesCompared /= channels;
    return m;
}

} // namespace test
