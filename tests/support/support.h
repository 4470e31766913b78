// Shared test helpers: fixture paths, real UDP sockets inside the test namespace, waiting
// with a bound, and PCM comparison against a reference decode.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

std::string FixturePath(const char* name);
std::string BinPath(const char* name);
// The whole file, or nothing when it cannot be read.
std::string ReadTextFile(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::vector<int16_t> ReadPcm16(const std::string& path);

// Polls pred every millisecond until it holds or timeoutMs have passed.
template <class Pred> bool WaitFor(Pred pred, int timeoutMs) {
    DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs))
            return pred();
        Sleep(1);
    }
    return true;
}

// A UDP socket that sends to loopback or multicast groups inside the namespace.
class UdpSender {
public:
    // source: local address to send from (for example "127.0.0.2"), or null for any.
    explicit UdpSender(const char* source = nullptr);
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    bool Send(const char* address, int port, const void* data, int length);
    bool Send(const char* address, int port, const std::vector<uint8_t>& data) {
        return Send(address, port, data.data(), static_cast<int>(data.size()));
    }

private:
    SOCKET sock = INVALID_SOCKET;
};

// A UDP socket bound to a port, optionally joined to a group.
class UdpReceiver {
public:
    UdpReceiver(int port, const char* group = nullptr);
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    bool IsOpen() const { return sock != INVALID_SOCKET; }
    // Bytes received, or -1 when nothing came within timeoutMs.
    int Receive(void* buffer, int size, int timeoutMs);

private:
    SOCKET sock = INVALID_SOCKET;
};

// The local ports of the namespace's UDP sockets, one per socket, read from the kernel's table
// through Wine's Z: drive.
std::vector<int> BoundUdpPorts();

// Splits a stream into datagrams of at most size bytes.
std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& stream, size_t size = 1024);

// Sends datagrams paced as a stream of bytesPerSecond would arrive, speed times faster.
void SendPaced(UdpSender& sender, const char* address, int port,
               const std::vector<std::vector<uint8_t>>& datagrams, int bytesPerSecond,
               double speed = 1.0);

struct PcmMatch {
    bool aligned = false; // an offset was found where the two agree
    long offset = 0;      // frames: got[i] corresponds to ref[i + offset]
    int maxDiff = 0;      // largest sample difference over the compared range
    size_t framesCompared = 0;
};

// Aligns got against ref (searching offsets up to maxShift frames either way; a negative
// maxShift searches the whole reference) and compares the overlapping range sample by sample.
PcmMatch ComparePcm(const std::vector<int16_t>& got, const std::vector<int16_t>& ref, int channels,
                    long maxShift = -1);

} // namespace test
