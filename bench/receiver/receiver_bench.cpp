// Receiver throughput: datagrams per second that the source filter's worker takes into its
// queue while a consumer drains it, against a plain recvfrom loop fed the same way.
#include "DatagramSourceFilter.h"
#include "DatagramOutputPin.h"
#include "Packet.h"
#include "QueueProbe.h"
#include "factory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int PlainPort = 22900;
constexpr int ReceiverPort = 22901;

// Floods 1024-byte datagrams to the port until told to stop.
class Flood {
public:
    Flood(int port, const std::vector<char>& datagram)
        : thread([this, port, datagram] {
              SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
              sockaddr_in to = {};
              to.sin_family = AF_INET;
              to.sin_port = htons(static_cast<u_short>(port));
              to.sin_addr.s_addr = inet_addr("127.0.0.1");
              while (!stop) {
                  sendto(s, datagram.data(), static_cast<int>(datagram.size()), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof(to));
              }
              closesocket(s);
          }) {}
    ~Flood() {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Frame headers of 128 kbit/s at 44.1 kHz, 417 bytes apart: the source takes the stream once
// a header is confirmed by the next one.
std::vector<char> FrameDatagram() {
    std::vector<char> d(1024, 0x11);
    for (size_t at = 0; at + 4 <= d.size(); at += 417) {
        d[at] = static_cast<char>(0xFF);
        d[at + 1] = static_cast<char>(0xFB);
        d[at + 2] = static_cast<char>(0x90);
        d[at + 3] = static_cast<char>(0x44);
    }
    return d;
}

double PlainRate(double seconds) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int buffer = 65536;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&buffer), sizeof(buffer));
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(PlainPort);
    bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    DWORD timeoutMs = 200;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeoutMs), sizeof(timeoutMs));

    long long received = 0;
    {
        Flood flood(PlainPort, FrameDatagram());
        char data[1024];
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < seconds * 1000) {
            sockaddr_in from = {};
            int fromLength = sizeof(from);
            if (recvfrom(s, data, sizeof(data), 0, reinterpret_cast<sockaddr*>(&from),
                         &fromLength) > 0)
                ++received;
        }
    }
    closesocket(s);
    return received / seconds;
}

// The filter with its queue reachable; made with one reference.
class BenchFilter : public DatagramSourceFilter {
public:
    static BenchFilter* Create() {
        HRESULT hr = S_OK;
        auto* filter = new BenchFilter(&hr);
        filter->NonDelegatingAddRef();
        return filter;
    }
    DatagramOutputPin* Pin() { return OutputPin(); }

private:
    explicit BenchFilter(HRESULT* phr) : DatagramSourceFilter(nullptr, phr) {}
};

double ReceiverRate(double seconds) {
    BenchFilter* filter = BenchFilter::Create();
    filter->SetServer("127.0.0.1", ReceiverPort);
    double rate = -1;
    {
        Flood flood(ReceiverPort, FrameDatagram());
        for (int i = 0; i < 2000 && !filter->IsStreamDetected(); ++i)
            Sleep(1);
        if (filter->IsStreamDetected() && filter->Run(0) == S_OK) {
            PlayoutQueue& queue = QueueProbe::Of(*filter->Pin());
            queue.SetStreamRate(40000); // the queue of a 320 kbit/s stream
            std::atomic<bool> stop{false};
            std::atomic<long long> taken{0};
            std::thread consumer([&] {
                while (!stop) {
                    std::unique_ptr<Packet> p;
                    if (queue.Take(&p) == S_OK && p)
                        ++taken;
                }
            });
            const int bufferedAtStart = queue.Status().buffered;
            taken = 0;
            const int droppedAtStart = queue.Status().dropped;
            Sleep(static_cast<DWORD>(seconds * 1000));
            const long long into = taken + queue.Status().dropped - droppedAtStart +
                                   queue.Status().buffered - bufferedAtStart;
            rate = into / seconds;
            stop = true;
            filter->Stop(); // ends a waiting Take
            consumer.join();
        }
    }
    filter->Release();
    return rate;
}

} // namespace

// The template table that a module defines; the benchmark links the filter without one.
CFactoryTemplate g_Templates[] = {
    {L"Netspout (bench)", &CLSID_DatagramSourceFilter, DatagramSourceFilter::CreateInstance,
     nullptr, nullptr},
};
int g_cTemplates = 1;

int main(int argc, char** argv) {
    const char* inNamespace = getenv("LUMAPLAY_IN_NETNS");
    if (!inNamespace || inNamespace[0] != '1') {
        fprintf(stderr, "receiver_bench sends datagrams: run it through scripts/in-netns.\n");
        return 2;
    }
    const double seconds = argc > 1 ? atof(argv[1]) : 2.0;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    CoInitialize(nullptr);
    const double plain = PlainRate(seconds);
    const double receiver = ReceiverRate(seconds);
    printf("plain_rate: %.0f\n", plain);
    printf("receiver_rate: %.0f\n", receiver);
    printf("receiver_ratio: %.3f\n", plain > 0 && receiver >= 0 ? receiver / plain : 0.0);
    CoUninitialize();
    WSACleanup();
    return receiver >= 0 && plain > 0 ? 0 : 1;
}
