#include "StreamSender.h"

#include "BoundPorts.h"

#include <cstdlib>

namespace {
// Datagrams per paced burst: small, so the sender stops soon after it is told to.
constexpr size_t burst = 4;
} // namespace

StreamSender::StreamSender(const char* group, int port, const std::string& fixture,
                           int bytesPerSecond, double speed, Gates gates)
    : group(group), port(port), datagrams(test::Split(test::ReadFileBytes(fixture), 1024)),
      bytesPerSecond(bytesPerSecond), speed(speed), gates(std::move(gates)) {
    if (!datagrams.empty())
        thread = std::thread([this] { Run(); });
}

StreamSender::~StreamSender() {
    stop = true;
    if (thread.joinable())
        thread.join();
}

void StreamSender::SendBurst(size_t* next) {
    std::vector<std::vector<uint8_t>> part;
    while (part.size() < burst) {
        part.push_back(datagrams[*next]);
        *next = (*next + 1) % datagrams.size();
    }
    test::SendPaced(sender, group.c_str(), port, part, bytesPerSecond, speed);
    sent += static_cast<int>(part.size());
}

// A live sender's stream from its start, as the listener hears it: paced from the first
// datagram until the listener has it, held while the graph is built (the network merely
// being slow for that while), then on without end.
void StreamSender::Run() {
    // The first datagram goes out once the listener has bound its port (and joined the group),
    // so that it hears the stream from its start.
    const int first = std::atoi(group.c_str());
    const bool multicast = first >= 224 && first <= 239;
    while (!stop && !(IsUdpPortBound(port) && (!multicast || IsGroupJoined(group.c_str()))))
        Sleep(1);
    size_t next = 0;
    while (!stop && !(gates.detected && gates.detected()))
        SendBurst(&next);
    while (!stop && !(gates.running && gates.running()))
        Sleep(1);
    while (!stop)
        SendBurst(&next);
}
